"""A mail server on loopback for the alert mail tests, on aiosmtpd (Debian's python3-aiosmtpd).

It listens on a free port and prints "PORT n" once it does. Each message it takes becomes
OUT/message-N.json: the envelope, how the client authenticated, whether the connection was
encrypted, and the message as Python's own mail parser reads it (the decoded subject, the
headers, the plain and HTML parts, the attachments saved as OUT/attachment-N-K.bin), beside the
raw bytes.

  smtp_server.py --out DIR [--tls starttls|implicit|none] [--cert F --key F] [--user U --password-file F]
"""

import argparse
import asyncio
import email
import email.header
import email.policy
import email.utils
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--tls", choices=["starttls", "implicit", "none"], default="starttls")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password-file") # kept off the command line, as secrets are
    return parser.parse_args()


class Saver:
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        parts = {}
        attachments = []
        self.count += 1
        for part in message.walk():
            if part.get_content_disposition() == "attachment":
                saved = os.path.join(self.out, "attachment-%d-%d.bin" % (self.count, len(attachments) + 1))
                with open(saved, "wb") as file:
                    file.write(part.get_payload(decode=True))
                attachments.append({"name": part.get_filename(), "type": part.get_content_type(),
                                    "transfer_encoding": part.get("Content-Transfer-Encoding"), "file": saved})
            elif part.get_content_maintype() == "text":
                parts[part.get_content_type()] = part.get_content()
        date = message.get("Date")
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth": getattr(session, "veltrane_auth", None),
            "encrypted": server.transport.get_extra_info("ssl_object") is not None,
            "subject": str(email.header.make_header(email.header.decode_header(message.get("Subject", "")))),
            "headers": {name: str(value) for name, value in message.items()},
            "date_valid": bool(date) and email.utils.parsedate_to_datetime(str(date)) is not None,
            "content_type": message.get_content_type(),
            "text": parts.get("text/plain"),
            "html": parts.get("text/html"),
            "raw": raw.decode("utf-8", "replace"),
            "attachments": attachments,
        }
        path = os.path.join(self.out, "message-%d.json" % self.count)
        with open(path + ".part", "w", encoding="utf-8") as file:
            json.dump(record, file, ensure_ascii=False)
        os.replace(path + ".part", path)
        return "250 OK"


def authenticator(user, password):
    def check(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        login = auth_data.login.decode("utf-8", "replace")
        matched = login == user and auth_data.password.decode("utf-8", "replace") == password
        session.veltrane_auth = {"mechanism": mechanism, "login": login, "password_ok": matched}
        return AuthResult(success=matched, handled=False)
    return check


async def serve(arguments):
    context = None
    if arguments.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(arguments.cert, arguments.key)
    options = {"hostname": "localhost"}
    if arguments.user is not None:
        with open(arguments.password_file, encoding="utf-8") as secret:
            password = secret.read()
        options["authenticator"] = authenticator(arguments.user, password)
        options["auth_required"] = True
    if arguments.tls == "starttls":
        options.update(tls_context=context, require_starttls=True, auth_require_tls=True)
    else:
        # Implicit TLS encrypts the whole connection; plain is for the loopback relay test.
        options["auth_require_tls"] = False
    saver = Saver(arguments.out)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(saver, **options), host="127.0.0.1", port=0,
                                      ssl=context if arguments.tls == "implicit" else None)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(serve(parse_arguments()))
    except KeyboardInterrupt:
        sys.exit(0)
