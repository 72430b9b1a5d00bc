"""An HTTPS webhook receiver on loopback for the trust and project tests: it answers every POST
with 204 and saves its body as OUT/post-N.body and its headers as OUT/head-N.txt. Prints
"PORT n" once it listens. Started again with --port on the same folder, it goes on counting
from the posts already there, as a receiver that was down for a while.

  https_receiver.py --out DIR --cert F --key F [--port N]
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
        with open(os.path.join(self.server.out, "head-%d.txt" % Receiver.count), "w", encoding="utf-8") as file:
            file.write(str(self.headers))
        # The body last, under its final name at once: a test waiting for it finds the head too.
        path = os.path.join(self.server.out, "post-%d.body" % Receiver.count)
        with open(path + ".part", "wb") as file:
            file.write(body)
        os.replace(path + ".part", path)
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=0)
    arguments = parser.parse_args()
    Receiver.count = len([name for name in os.listdir(arguments.out) if name.startswith("post-")])
    server = http.server.HTTPServer(("127.0.0.1", arguments.port), Receiver)
    server.out = arguments.out
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(arguments.cert, arguments.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
