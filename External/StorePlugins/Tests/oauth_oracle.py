#!/usr/bin/env python3
"""Signs requests with oauthlib, the reference for the client's own signer.

Reads one JSON object a line (method, url, body as a form text, key, secret,
token, tokenSecret, nonce, timestamp) and prints the HMAC-SHA1 signature of
each, one a line; "no oauthlib" when the library is missing."""

import json
import os
import sys
import urllib.parse

try:
    from oauthlib import oauth1
except ImportError:
    # The distribution's package serves the distribution's interpreter,
    # which may not be the first python3 on the PATH.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    print("no oauthlib")
    sys.exit(0)

with open(sys.argv[1], encoding="utf-8") as cases:
    for line in cases:
        case = json.loads(line)
        client = oauth1.Client(case["key"], client_secret=case["secret"],
                               resource_owner_key=case["token"] or None,
                               resource_owner_secret=case["tokenSecret"] or None,
                               signature_method=oauth1.SIGNATURE_HMAC, nonce=case["nonce"],
                               timestamp=case["timestamp"])
        headers = {}
        body = None
        if case["method"] == "POST":
            headers["Content-Type"] = "application/x-www-form-urlencoded"
            body = case["body"]
        _, signed, _ = client.sign(case["url"], http_method=case["method"], body=body, headers=headers)
        authorization = signed["Authorization"]
        start = authorization.index('oauth_signature="') + len('oauth_signature="')
        print(urllib.parse.unquote(authorization[start:authorization.index('"', start)]))
