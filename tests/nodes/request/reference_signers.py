#!/usr/bin/python3
# Signs the requests described on standard input (a JSON list) with the reference
# implementations (oauthlib, botocore) and writes their Authorization values as a JSON list.
import datetime
import json
import sys
from unittest import mock

from botocore.auth import S3SigV4Auth, SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
from oauthlib import oauth1


def oauth(case):
    client = oauth1.Client(
        case["consumerKey"], client_secret=case["consumerSecret"],
        resource_owner_key=case.get("token"), resource_owner_secret=case.get("tokenSecret"),
        signature_method=case["method"], nonce=case["nonce"], timestamp=case["timestamp"])
    headers = {}
    body = case.get("body")
    if body is not None:
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    _, signed, _ = client.sign(case["url"], http_method=case["httpMethod"], body=body,
                               headers=headers)
    return signed["Authorization"]


def sigv4(case):
    request = AWSRequest(method=case["httpMethod"], url=case["url"],
                         headers=case.get("headers", {}), data=case.get("body", "").encode())
    credentials = Credentials(case["accessKey"], case["secretKey"], case.get("sessionToken"))
    auth_class = S3SigV4Auth if case["service"] == "s3" else SigV4Auth
    fixed = datetime.datetime.utcfromtimestamp(case["time"])
    with mock.patch("botocore.auth.datetime") as clock:
        clock.datetime.utcnow.return_value = fixed
        auth_class(credentials, case["service"], case["region"]).add_auth(request)
    return request.headers["Authorization"]


cases = json.load(sys.stdin)
json.dump([oauth(c) if c["kind"] == "oauth1" else sigv4(c) for c in cases], sys.stdout)
