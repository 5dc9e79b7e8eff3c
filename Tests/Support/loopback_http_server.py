#!/usr/bin/env python3
"""A loopback HTTP(S) server for the download tests.

Prints its port on the first line of stdout, then serves until stdin closes.
Routes:
  /echo              the request as JSON: method, path, headers (in arrival order), body (latin-1)
  /auth              401 with a Basic challenge until credentials arrive, then /echo's answer
  /bytes?n=N&length=0|1&chunk=C&delay=S
                     N bytes (byte i = i % 251), with or without Content-Length, in chunks of C
                     bytes with S seconds between them
  /status?code=C     status C with the body "status C"
  /redirect?to=URL   302 to URL
  /latin1            "caf\xe9" in ISO-8859-1, so declared in the Content-Type header
  /stall?hold=S&mark=FILE
                     announces 100 bytes, sends 10, then stops sending for S seconds (default 30);
                     with mark, creates FILE once the 10 bytes are sent
  /files/NAME?chunk=C&delay=S
                     the file NAME of the folder given with --files, optionally in chunks of C bytes
                     with S seconds between them
  /truncated/NAME    announces the whole file NAME, sends half of it and closes the connection
Options: --tls CERT KEY serves HTTPS; --files DIR.
"""
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    files = None

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def reply(self, code, body, headers=(), length=True):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def echo(self, body):
        record = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
        }
        self.reply(200, json.dumps(record).encode(), [("Content-Type", "application/json")])

    def handle_any(self):
        body = self.read_body()
        url = urllib.parse.urlparse(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/echo":
            self.echo(body)
        elif url.path == "/auth":
            if "Authorization" not in self.headers:
                self.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="tests"')])
            else:
                self.echo(body)
        elif url.path == "/bytes":
            n = int(query.get("n", "0"))
            chunk = int(query.get("chunk", "0")) or max(n, 1)
            delay = float(query.get("delay", "0"))
            data = bytes(i % 251 for i in range(n))
            with_length = query.get("length", "1") == "1"
            self.send_response(200)
            if with_length:
                self.send_header("Content-Length", str(n))
            else:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            for start in range(0, n, chunk):
                if start and delay:
                    time.sleep(delay)
                self.wfile.write(data[start:start + chunk])
                self.wfile.flush()
        elif url.path == "/status":
            code = int(query.get("code", "200"))
            self.reply(code, ("status %d" % code).encode())
        elif url.path == "/redirect":
            self.reply(302, b"", [("Location", query.get("to", "/"))])
        elif url.path == "/latin1":
            self.reply(200, "caf\u00e9".encode("latin-1"), [("Content-Type", "text/plain; charset=iso-8859-1")])
        elif url.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            if "mark" in query:
                open(query["mark"], "w").close()
            time.sleep(float(query.get("hold", "30")))
        elif url.path.startswith("/truncated/") and Handler.files:
            name = os.path.basename(urllib.parse.unquote(url.path[len("/truncated/"):]))
            with open(os.path.join(Handler.files, name), "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif url.path.startswith("/files/") and Handler.files:
            name = os.path.basename(urllib.parse.unquote(url.path[len("/files/"):]))
            try:
                with open(os.path.join(Handler.files, name), "rb") as f:
                    data = f.read()
            except OSError:
                self.reply(404, b"no such file")
                return
            chunk = int(query.get("chunk", "0")) or max(len(data), 1)
            delay = float(query.get("delay", "0"))
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for start in range(0, len(data), chunk):
                if start and delay:
                    time.sleep(delay)
                self.wfile.write(data[start:start + chunk])
                self.wfile.flush()
        else:
            self.reply(404, b"no such route")

    do_GET = handle_any
    do_POST = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that cancel or time out close their end: that is what those tests do.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            super().handle_error(request, client_address)


def main():
    args = sys.argv[1:]
    tls = None
    if "--tls" in args:
        i = args.index("--tls")
        tls = (args[i + 1], args[i + 2])
    if "--files" in args:
        Handler.files = args[args.index("--files") + 1]
    server = Server(("127.0.0.1", 0), Handler)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
