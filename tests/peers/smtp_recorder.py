#!/usr/bin/python3
"""A recording SMTP server for the tests (Debian's python3-aiosmtpd; run with /usr/bin/python3).

    smtp_recorder.py --dir DIR [--refuse ADDRESS]... [--cut-data N] [--hold-data N]

Listens on a free port of 127.0.0.1 and writes it to DIR/port once it accepts connections.
Every message the server accepts is appended to DIR/messages.jsonl as one JSON line:
{"from": ..., "to": [...], "data": base64 of the data as received, un-stuffed}.
--refuse answers RCPT TO for that address with 550; --cut-data N closes the connection
inside the data of the N-th DATA command (after its first line), once, without a reset.
--hold-data N reads the data of the N-th DATA command but never answers it (the client's
end of data gets no reply); DIR/holding appears once its first line came.
It stops on SIGTERM.
"""
import argparse
import asyncio
import base64
import json
import os
import signal

from aiosmtpd.smtp import SMTP


class Recorder:
    def __init__(self, path, refused):
        self.path = path
        self.refused = {a.lower() for a in refused}

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 2.1.5 OK"

    async def handle_DATA(self, server, session, envelope):
        with open(self.path, "a") as f:
            f.write(json.dumps({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                                "data": base64.b64encode(envelope.original_content).decode()}) + "\n")
        return "250 2.0.0 OK"


class CuttingSMTP(SMTP):
    data_commands = 0
    cut_at = 0
    hold_at = 0
    holding_path = None

    async def smtp_DATA(self, arg):
        CuttingSMTP.data_commands += 1
        n = CuttingSMTP.data_commands
        cut = CuttingSMTP.cut_at == n
        hold = CuttingSMTP.hold_at == n
        if (cut or hold) and self.envelope.rcpt_tos:
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.readuntil(b"\r\n")
            if hold:
                # The client goes on sending and gets no answer, until it goes away.
                open(CuttingSMTP.holding_path, "w").close()
            else:
                # Half-close and drain what the client still sends: closing with unread data
                # would reset the connection instead, and the tests want the server's close.
                self.transport.write_eof()
            try:
                while not self._reader.at_eof():
                    await self._reader.read(65536)
            except (ConnectionError, asyncio.IncompleteReadError):
                pass
            self.transport.close()
            return
        await super().smtp_DATA(arg)


async def main(a):
    CuttingSMTP.cut_at = a.cut_data
    CuttingSMTP.hold_at = a.hold_data
    CuttingSMTP.holding_path = os.path.join(a.dir, "holding")
    recorder = Recorder(os.path.join(a.dir, "messages.jsonl"), a.refuse)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: CuttingSMTP(recorder, hostname="aiosmtpd.localhost", decode_data=False,
                            data_size_limit=64 * 1024 * 1024),
        host="127.0.0.1", port=0)
    with open(os.path.join(a.dir, "port.tmp"), "w") as f:
        f.write("%d\n" % server.sockets[0].getsockname()[1])
    os.rename(os.path.join(a.dir, "port.tmp"), os.path.join(a.dir, "port"))
    stop = asyncio.Event()
    for s in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(s, stop.set)
    await stop.wait()
    server.close()
    await server.wait_closed()


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--refuse", action="append", default=[])
    p.add_argument("--cut-data", type=int, default=0)
    p.add_argument("--hold-data", type=int, default=0)
    asyncio.run(main(p.parse_args()))
