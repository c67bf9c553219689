#!/usr/bin/env python3
"""A small HTTP proxy on the loopback for the proxy tests: CONNECT tunnels (https) and absolute-form
requests (http, forwarded with the connection closed after the answer). Each connection it accepts
writes "accepted", and each request's first line, to the log file, one a line, before it is served. Prints its port on standard output, then serves until
it is killed.

    connect_proxy.py LOG
"""
import select
import socket
import sys
import threading
import urllib.parse


def pipe(a, b):
    socks = [a, b]
    try:
        while True:
            ready, _, _ = select.select(socks, [], [], 30)
            if not ready:
                return
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)
    except OSError:
        pass
    finally:
        a.close()
        b.close()


def serve(client, log, lock):
    with lock:
        log.write("accepted\n")
        log.flush()
    head = b""
    while b"\r\n\r\n" not in head:
        data = client.recv(65536)
        if not data:
            client.close()
            return
        head += data
    line, _, rest = head.partition(b"\r\n")
    with lock:
        log.write(line.decode("latin-1") + "\n")
        log.flush()
    method, target, _ = line.decode("latin-1").split(" ", 2)
    try:
        if method == "CONNECT":
            host, _, port = target.rpartition(":")
            upstream = socket.create_connection((host.strip("[]"), int(port)), timeout=10)
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            early = head.partition(b"\r\n\r\n")[2]
            if early:
                upstream.sendall(early)
            pipe(client, upstream)
            return
        url = urllib.parse.urlsplit(target)
        upstream = socket.create_connection((url.hostname, url.port or 80), timeout=10)
        path = url.path or "/"
        if url.query:
            path += "?" + url.query
        headers = [h for h in rest.partition(b"\r\n\r\n")[0].split(b"\r\n") if h and not h.lower().startswith((b"proxy-", b"connection:"))]
        request = f"{method} {path} HTTP/1.1\r\n".encode("latin-1") + b"\r\n".join(headers)
        request += b"\r\nConnection: close\r\n\r\n" + rest.partition(b"\r\n\r\n")[2]
        upstream.sendall(request)
        pipe(client, upstream)
    except OSError:
        try:
            client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        except OSError:
            pass
        client.close()


def main():
    log = open(sys.argv[1], "a", encoding="utf-8")
    lock = threading.Lock()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, log, lock), daemon=True).start()


if __name__ == "__main__":
    main()
