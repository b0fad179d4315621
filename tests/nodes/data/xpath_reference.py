#!/usr/bin/python3
"""Evaluates XPath with lxml the way the Path node reports it: the text contents of the selected
nodes as a list of strings (a list of the one value for a number, string or boolean result), or
"error" when lxml refuses the expression.

Reads a JSON list of {"file", "query"} on standard input; writes the JSON list of results.
Documents are parsed without network or entity substitution, like the node does.
"""
import json
import sys

from lxml import etree


def text_of(item):
    if isinstance(item, etree._Element):
        return "".join(item.itertext())
    return str(item)


def evaluate(path, query):
    parser = etree.XMLParser(recover=True, no_network=True, resolve_entities=False,
                            strip_cdata=False)
    root = etree.parse(path, parser).getroot()
    scope = {k: v for k, v in root.nsmap.items() if k}
    try:
        result = root.xpath(query, namespaces=scope)
    except etree.XPathError:
        return "error"
    if not isinstance(result, list):
        return [result if isinstance(result, (bool, float)) else str(result)]
    return [text_of(item) for item in result]


print(json.dumps([evaluate(case["file"], case["query"]) for case in json.load(sys.stdin)]))
