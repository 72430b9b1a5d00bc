"""An HTTPS webhook receiver on loopback for the trust tests: it answers every POST with 204
and saves its body as OUT/post-N.body. Prints "PORT n" once it listens.

  https_receiver.py --out DIR --cert F --key F
"""

import argparse
import http.server
import os
import ssl


class Receiver(http.server.BaseHTTPRequestHandler):
    count = 0

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        Receiver.count += 1
        with open(os.path.join(self.server.out, "post-%d.body" % Receiver.count), "wb") as file:
            file.write(body)
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    arguments = parser.parse_args()
    server = http.server.HTTPServer(("127.0.0.1", 0), Receiver)
    server.out = arguments.out
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(arguments.cert, arguments.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
