#!/usr/bin/python3
# httpbin on 127.0.0.1 for the Digest tests: binds a free port, prints "PORT <n>" and serves
# until it is terminated. /digest-auth/<qop>/<user>/<password>/<algorithm> checks Digest.
import sys

from httpbin import app
from werkzeug.serving import make_server

server = make_server("127.0.0.1", 0, app, threaded=True)
print("PORT", server.port, flush=True)
server.serve_forever()
