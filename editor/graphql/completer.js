// The GraphQL completer that the editor's GraphQL completion source loads into a bare
// JavaScript context. Bundled at build time into the resource ":/editor/gql-lsp.js"; evaluating
// the bundle defines the global `module` with `UlvoGQLCompleter`.
//
//   var completor = module.UlvoGQLCompleter.new();
//   completor.initWithSchemaString(schemaText, isSDL);  // throws on a schema it cannot read
//   completor.completeAtLineAndColumn(text, line, column, callback);  // callback(JSON array)
//   completor.getSchemaSDLString();
import {buildASTSchema, buildClientSchema, parse, printSchema} from 'graphql';
import {getAutocompleteSuggestions, Position} from 'graphql-language-service';

function optionalText(value) {
    if (value === undefined || value === null)
        return undefined;
    const text = String(value);
    return text.length > 0 ? text : undefined;
}

class Completer {
    constructor() {
        this.schema = null;
    }

    initWithSchemaString(schemaText, isSDL) {
        if (isSDL) {
            this.schema = buildASTSchema(parse(schemaText), {assumeValidSDL: true});
            return;
        }
        const json = JSON.parse(schemaText);
        const introspection = json && json.data ? json.data : json;
        this.schema = buildClientSchema(introspection, {assumeValid: true});
    }

    completeAtLineAndColumn(text, line, column, callback) {
        let items = [];
        if (this.schema) {
            const suggestions =
                getAutocompleteSuggestions(this.schema, text, new Position(line, column));
            items = suggestions.map((item) => ({
                label: String(item.label),
                sortText: optionalText(item.sortText),
                documentation: optionalText(item.documentation),
                detail: optionalText(item.detail),
                type: optionalText(item.type),
            }));
        }
        callback(JSON.stringify(items));
    }

    getSchemaSDLString() {
        return this.schema ? printSchema(this.schema) : undefined;
    }
}

export const UlvoGQLCompleter = {
    new() {
        return new Completer();
    },
};
