#!/usr/bin/env python3
"""A web service for tests, on 127.0.0.1 at a free port (printed first).

fake_service.py RULES LOG [CERT KEY]: with CERT and KEY it speaks TLS. Each
request is answered from RULES, read anew every time: {"/path": [reply, ...]},
the n-th request of a path getting the n-th reply, the last one repeating. A
reply: status, headers (object), body (text), file (a path: its bytes as
they stand) or filler (byte count of "x"), pad (spaces after the body, for
large answers that stay JSON),
delay (seconds before the head), trickle (seconds between body bytes),
chunked (bool), cut (send only this many body bytes, then close). Every
request is logged to LOG as one JSON line: path, headers, body and, for a
signed body, the decoded payload. A signed body whose signature does not
verify with `openssl dgst` is answered 401 {"error":"signature",...}.
The service quits by itself once its parent is gone (a test that crashed),
never on a clock: a slow test on a loaded machine may need it for minutes.
"""

import base64
import http.server
import json
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time

RULES, LOG = sys.argv[1], sys.argv[2]
counts = {}
lock = threading.Lock()


def signature_fails(payload, signature):
    """True when the signature over payload does not verify with the payload's own key."""
    try:
        key = base64.b64decode(json.loads(payload)["publicKey"], validate=True)
    except Exception:
        return True
    with tempfile.TemporaryDirectory() as folder:
        paths = [os.path.join(folder, name) for name in ("key.der", "payload", "signature.der")]
        for path, data in zip(paths, (key, payload, signature)):
            with open(path, "wb") as handle:
                handle.write(data)
        result = subprocess.run(["openssl", "dgst", "-sha256", "-keyform", "DER", "-verify", paths[0],
                                 "-signature", paths[2], paths[1]], capture_output=True)
        return result.returncode != 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        entry = {"method": self.command, "path": self.path, "headers": dict(self.headers),
                 "body": body.decode("utf-8", "replace")}
        reply = None
        try:
            envelope = json.loads(body)
            payload = base64.b64decode(envelope["payload"], validate=True)
            signature = base64.b64decode(envelope["signature"], validate=True)
            entry["payload"] = json.loads(payload)
            if signature_fails(payload, signature):
                reply = {"status": 401, "headers": {"Content-Type": "application/json"},
                         "body": json.dumps({"error": "signature", "message": "The signature does not verify."})}
        except Exception:
            pass
        with lock:
            # One write per entry, so a reader never meets half a line.
            with open(LOG, "ab", buffering=0) as log:
                log.write((json.dumps(entry) + "\n").encode())
            with open(RULES) as handle:
                rules = json.load(handle)
            replies = rules.get(self.path.split("?")[0]) or [{"status": 404}]
            index = counts.get(self.path, 0)
            counts[self.path] = index + 1
        if reply is None:
            reply = replies[min(index, len(replies) - 1)]
        self.send(reply)

    do_GET = do_POST = do_PUT = answer

    def send(self, reply):
        if "pad" in reply:
            reply = dict(reply, body=reply.get("body", "") + " " * reply["pad"])
        time.sleep(reply.get("delay", 0))
        if "file" in reply:
            with open(reply["file"], "rb") as source:
                reply = dict(reply, bytes=source.read())
        size = len(body_of(reply)) if body_of(reply) is not None else reply.get("filler", 0)
        chunked = reply.get("chunked", False)
        self.send_response(reply.get("status", 200))
        headers = reply.get("headers", {})
        for name, value in headers.items():
            self.send_header(name, value)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif "Content-Length" not in headers:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        cut = reply.get("cut")
        trickle = reply.get("trickle", 0)
        for piece in pieces(reply, size if cut is None else min(cut, size)):
            if chunked:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            else:
                self.wfile.write(piece)
            self.wfile.flush()
            if trickle:
                time.sleep(trickle)
        if chunked and cut is None:
            self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()
        if cut is not None:
            self.close_connection = True


def body_of(reply):
    """The reply's body bytes, None for a filler."""
    if "bytes" in reply:
        return reply["bytes"]
    return reply["body"].encode() if "body" in reply else None


def pieces(reply, size):
    """The body's bytes as they go out: one at a time when trickling, else in 64 KiB pieces."""
    body = body_of(reply)
    step = 1 if reply.get("trickle") else 65536
    for start in range(0, size, step):
        end = min(start + step, size)
        yield body[start:end] if body is not None else b"x" * (end - start)


def quit_when_orphaned(parent):
    while os.getppid() == parent:
        time.sleep(1)
    os._exit(0)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=quit_when_orphaned, args=(os.getppid(),), daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
