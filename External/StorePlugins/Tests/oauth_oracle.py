#!/usr/bin/env python3
"""An HMAC-SHA1 signer of its own, written from the protocol's rules with the
standard library alone (hmac, hashlib), the reference for the client's signer.

Reads one JSON object a line (method, url, body as a form text, key, secret,
token, tokenSecret, nonce, timestamp) and prints the HMAC-SHA1 signature of
each, one a line. The signed parameters are the query's, the form body's and
the protocol's own: the consumer key, the nonce, the method "HMAC-SHA1", the
timestamp, the token when there is one, and the version "1.0"."""

import base64
import hashlib
import hmac
import json
import sys
import urllib.parse


def encode(text):
    return urllib.parse.quote(text, safe="-._~")


def base_string_uri(url):
    parts = urllib.parse.urlsplit(url)
    scheme = parts.scheme.lower()
    host = parts.hostname.lower()
    default = {"http": 80, "https": 443}.get(scheme)
    authority = host if parts.port is None or parts.port == default else "%s:%d" % (host, parts.port)
    return scheme + "://" + authority + (parts.path or "/")


def signature(case):
    parts = urllib.parse.urlsplit(case["url"])
    params = urllib.parse.parse_qsl(parts.query, keep_blank_values=True)
    if case["method"] == "POST":
        params += urllib.parse.parse_qsl(case["body"], keep_blank_values=True)
    params += [("oauth_consumer_key", case["key"]), ("oauth_nonce", case["nonce"]),
               ("oauth_signature_method", "HMAC-SHA1"), ("oauth_timestamp", case["timestamp"]),
               ("oauth_version", "1.0")]
    if case["token"]:
        params.append(("oauth_token", case["token"]))
    normalized = "&".join(k + "=" + v for k, v in sorted((encode(k), encode(v)) for k, v in params))
    base = case["method"].upper() + "&" + encode(base_string_uri(case["url"])) + "&" + encode(normalized)
    key = encode(case["secret"]) + "&" + encode(case["tokenSecret"])
    return base64.b64encode(hmac.new(key.encode(), base.encode(), hashlib.sha1).digest()).decode()


with open(sys.argv[1], encoding="utf-8") as cases:
    for line in cases:
        print(signature(json.loads(line)))
