#!/usr/bin/env python3
"""One-connection peer for the socket tests, on 127.0.0.1 only.

    tls_peer.py MODE [CERT KEY]

Prints the listening port on the first line, serves one connection and exits.
Modes: echo (TLS, echoes every byte), sni (echo, but refuses a handshake that names no
server), plain (sends text that is not TLS), silent (accepts TCP and never speaks), eof
(TLS, sends "bye" and closes without a close notice), notify (TLS, sends "bye" and a close
notice).
"""
import socket
import ssl
import sys
import time

mode = sys.argv[1]
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(4)
print(listener.getsockname()[1], flush=True)
listener.settimeout(30)
connection, _ = listener.accept()
connection.settimeout(30)

if mode == "plain":
    connection.sendall(b"this is not tls\r\n")
    time.sleep(5)
elif mode == "silent":
    time.sleep(30)
else:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    if mode == "sni":
        def require_name(_socket, name, _context):
            if not name:
                return ssl.ALERT_DESCRIPTION_UNRECOGNIZED_NAME
            return None
        context.sni_callback = require_name
    try:
        tls = context.wrap_socket(connection, server_side=True)
    except (ssl.SSLError, OSError):
        sys.exit(0)
    if mode in ("echo", "sni"):
        try:
            while True:
                data = tls.recv(65536)
                if not data:
                    break
                tls.sendall(data)
        except (ssl.SSLError, OSError):
            pass
    elif mode == "eof":
        tls.sendall(b"bye")
        time.sleep(0.2)
        tls.shutdown(socket.SHUT_RDWR)  # TCP only: no TLS close notice
        time.sleep(1)
    elif mode == "notify":
        tls.sendall(b"bye")
        tls.unwrap()
        time.sleep(1)
