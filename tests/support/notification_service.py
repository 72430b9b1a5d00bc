"""A desktop notification service for the notice tests: it owns org.freedesktop.Notifications on
the session bus of DBUS_SESSION_BUS_ADDRESS and appends each Notify call to OUT as one JSON
line (app, summary, body, timeout). Prints "READY" once it owns the name.

  notification_service.py --out FILE
"""

import argparse
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, out):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.out = out
        self.count = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        with open(self.out, "a", encoding="utf-8") as file:
            file.write(json.dumps({"app": str(app), "summary": str(summary), "body": str(body),
                                   "timeout": int(timeout)}) + "\n")
        self.count += 1
        return dbus.UInt32(self.count)

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return ["body"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    service = Notifications(bus, options.out)
    print("READY", flush=True)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del service, name
    return 0


if __name__ == "__main__":
    sys.exit(main())
