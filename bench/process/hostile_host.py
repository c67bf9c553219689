#!/usr/bin/env python3
# The loopback code host of the hostile-input memory figures (kiln_bench_hostile): each repository name
# is one case of an answer that is too large or never ends. Prints its port, then serves until killed.
#   big-list       a release list page of 50 MB, its length given
#   big-list-flow  the same sent in pieces, with no length
#   endless-list   a release list that never ends
#   big-manifest   a release whose manifest is 50 MB (a note of 50 MB), its length given
#   endless-manifest  a release whose manifest never ends
import http.server
import socketserver
import sys

MB = 1 << 20
DRAFT = b'{"tag_name": "draft", "draft": true, "html_url": "https://example.invalid/x"},'
RELEASE = b'[{"tag_name": "v1", "html_url": "https://example.invalid/v1"}]'


class Host(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"  # a body without a length ends with the connection

    def log_message(self, *args):
        pass

    def body(self, length=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def stream(self, head, piece, total=None):
        """head, then piece again and again: total bytes in all, or without end."""
        try:
            self.wfile.write(head)
            sent = len(head)
            block = piece * max(1, 65536 // len(piece))
            while total is None or sent < total:
                chunk = block if total is None else block[: total - sent]
                self.wfile.write(chunk)
                sent += len(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client stopped reading: what a limit does

    def do_GET(self):
        path = self.path.split("?")[0]
        parts = path.strip("/").split("/")
        if parts[0] == "repos" and len(parts) >= 4:
            case = parts[2]
            if case == "big-list":
                self.body(50 * MB)
                self.stream(b"[", DRAFT, 50 * MB)
            elif case in ("big-list-flow", "endless-list"):
                self.body()
                self.stream(b"[", DRAFT, 50 * MB if case == "big-list-flow" else None)
            else:
                self.body(len(RELEASE))
                self.wfile.write(RELEASE)
            return
        if len(parts) >= 3 and parts[-1] == "launcher.json":
            case = parts[1]
            head = b'{"title": "Zorbo Rodi", "repo": "quillon/' + case.encode() + b'", "note": {"default": "'
            if case == "big-manifest":
                self.body(50 * MB)
                self.stream(head, b"Zorbo Rodi ", 50 * MB)
            else:
                self.body()
                self.stream(head, b"Zorbo Rodi ")
            return
        self.send_response(404)
        self.end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


if __name__ == "__main__":
    server = Server(("127.0.0.1", 0), Host)
    print(server.server_address[1], flush=True)
    server.serve_forever()
