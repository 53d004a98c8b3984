#!/usr/bin/python3
"""Ostrel unattended, end to end, on the private bus of dbus-run-session (CTest runs it as
`headless_e2e.py PATH_OF_OSTREL`). Headless runs get no display variables at all."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from ostrel_e2e import (BUS_NAME, CONUNIT, WHITE, WIDTH, Client, FrameFifo,  # noqa: E402
                        NotifySocket, Programs, picture, wait_until)

OSTREL = None  # the binary under test, from the command line

STILL = picture()
LEFT_WHITE = picture(patches=[((0, 0, WIDTH // 2, 48), WHITE)])
END = "End,----------------------------------------\r\n"
DOOR_FILE = ("OstrelConfig\r\nArea,Door\r\nLeft,0.05\r\nWidth,0.35\r\nTop,0.1\r\nHeight,0.8\r\n"
             "MotionThreshold,50\r\n" + END)
BAD_FILE = "OstrelConfig\r\nArea,Door\r\nMotionSens,plenty\r\n"
# Enough areas that loading them takes seconds (as long as the area limit allows as many).
LARGE_LOAD_AREAS = 4096  # the most areas Ostrel holds
TEST_PATTERN = "videotestsrc ! video/x-raw,width=64,height=48"


def without_display(**extra):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(extra)
    return env


class Unattended(unittest.TestCase):
    """Each test has a folder of its own; the programs it starts are stopped after it."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="ostrel-headless-")
        self.addCleanup(self.dir.cleanup)
        self.programs = Programs(OSTREL, self.dir.name)
        self.addCleanup(self.programs.stop)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", newline="") as file:
            file.write(text)
        return path

    def start(self, args, env):
        return self.programs.start(args, env)

    def test_command_line_without_a_display(self):
        def run(*args):
            return subprocess.run([OSTREL] + list(args), env=without_display(),
                                  capture_output=True, text=True, timeout=20)
        self.assertEqual(run("--help").returncode, 0)
        self.assertRegex(run("--version").stdout, r"^Ostrel \d+\.\d+\.\d+\n$")
        refused = run("--source", TEST_PATTERN)
        self.assertEqual(refused.returncode, 2)
        self.assertEqual(len(refused.stderr.splitlines()), 1, refused.stderr)
        self.assertIn("--headless", refused.stderr)
        for wrong in (["--frobnicate"], ["stray"], ["--name", ""],
                      ["--mqtt", "mqtt://cam:secret@broker"], ["--mqtt-ca", "ca.pem"]):
            refused = run(*wrong)
            self.assertEqual(refused.returncode, 2, wrong)
            self.assertIn("Usage: ostrel", refused.stderr)

    def test_two_services_on_one_bus(self):
        fifo = FrameFifo(self.dir.name, 100, first=STILL)
        self.addCleanup(fifo.close)
        notify = NotifySocket(self.dir.name)
        self.addCleanup(notify.close)
        settings = os.path.join(self.dir.name, "settings")
        front = self.start(["--headless", "--name", "front door", "--source", fifo.source(),
                            "--config", self.write("door.cfg", DOOR_FILE)],
                           without_display(NOTIFY_SOCKET=notify.path, WATCHDOG_USEC="100000",
                                           XDG_CONFIG_HOME=settings))
        second = self.start(["--headless", "--name", "2nd", "--source", TEST_PATTERN],
                            without_display())
        c = Client("org.ostrel.Ostrel.front_door")
        other = Client("org.ostrel.Ostrel._2nd")
        self.addCleanup(c.close)
        self.addCleanup(other.close)
        self.assertTrue(front.wait_serving(c.bus, name=c.bus_name))
        self.assertTrue(second.wait_serving(c.bus, name=other.bus_name))
        self.assertFalse(c.bus.name_has_owner(BUS_NAME))
        self.assertTrue(notify.wait_for("READY=1"), notify.lines)
        self.assertIn("STATUS=Source playing; 1 area", notify.lines)
        self.assertTrue(notify.wait_for("WATCHDOG=1", count=3), notify.lines)

        unit = c.create()
        self.assertEqual(str(c.get(c.area(unit, 1), "Key")), "Door")
        spare = other.create()
        self.assertEqual(int(other.get(spare, "Count", CONUNIT)), 0)
        fifo.show([LEFT_WHITE, STILL])
        self.assertTrue(wait_until(lambda: ("MotionDetection", 1, True) in c.detections(unit), 10))

        # The last release does not end a headless Ostrel; SIGTERM does, in order.
        c.unit(unit, "Release")
        self.assertEqual(int(c.get(c.create(), "Count", CONUNIT)), 1)
        self.assertEqual(front.end(), 0)
        self.assertIn("STOPPING=1", notify.lines)
        self.assertEqual(second.end(), 0)
        self.assertFalse(os.path.exists(settings), "window settings were written")

    def test_a_signal_in_the_middle_of_a_large_load(self):
        block = "Area,A%d\r\nLeft,0.1\r\nWidth,0.1\r\nTop,0.1\r\nHeight,0.1\r\n" + END
        large = self.write("large.cfg", "OstrelConfig\r\n" + "".join(
            block % i for i in range(LARGE_LOAD_AREAS)))
        notify = NotifySocket(self.dir.name)
        self.addCleanup(notify.close)
        env = without_display(NOTIFY_SOCKET=notify.path)
        del env["DBUS_SESSION_BUS_ADDRESS"]  # no session bus: one warning, and on it goes
        program = self.start(["--headless", "--config", large, "--source", TEST_PATTERN], env)
        self.assertTrue(notify.wait_for("STATUS=Loading"))
        self.assertEqual(program.end(), 0)
        self.assertEqual(program.output().count("warning: automation is off"), 1)
        self.assertIn("STOPPING=1", notify.lines)
        self.assertNotIn("READY=1", notify.lines, "the load ran to its end")

    def test_config_in_both_modes_and_no_stand_in_source(self):
        bad = self.write("bad.cfg", BAD_FILE)
        program = self.start(["--headless", "--config", bad, "--source", TEST_PATTERN],
                             without_display())
        self.assertEqual(program.wait_exit(20), 1)
        self.assertIn("bad: error: An error occurred while processing the specified file!",
                      program.output())
        client = Client()
        self.addCleanup(client.close)

        # A source that cannot be opened is retried, never replaced by the test pattern.
        absent = os.path.join(self.dir.name, "absent.mkv")
        program = self.start(["--headless", "--source", absent], without_display())
        self.assertTrue(program.wait_serving(client.bus))
        self.assertNotEqual(str(client.source("State")), "playing")
        self.assertEqual(str(client.source("Description")), absent)
        self.assertEqual(program.end(), 0)
        for path, count in ((self.write("door.cfg", DOOR_FILE), 1), (bad, 0)):
            program = self.start(["--config", path, "--source", TEST_PATTERN],
                                 dict(os.environ, QT_QPA_PLATFORM="offscreen"))
            self.assertTrue(program.wait_serving(client.bus))
            unit = client.create()  # automation answers while the source starts
            self.assertTrue(wait_until(
                lambda: int(client.get(unit, "Count", CONUNIT)) == count, 10), path)
            client.unit(unit, "Release")
            self.assertEqual(program.wait_exit(10), 0)

    def test_the_installed_service_unit(self):
        prefix = os.path.join(self.dir.name, "prefix")
        subprocess.run(["cmake", "--install", os.path.dirname(OSTREL), "--prefix", prefix],
                       check=True, capture_output=True)
        with open(os.path.join(prefix, "lib/systemd/user/ostrel@.service")) as unit:
            lines = set(unit.read().splitlines())
        self.assertLessEqual({"Type=notify", "WatchdogSec=30", "Restart=on-failure",
                              "ExecStart=%s/bin/ostrel --headless --name %%i --config "
                              "%%E/Ostrel/%%i.cfg" % prefix}, lines)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: headless_e2e.py PATH_OF_OSTREL")
    OSTREL = os.path.abspath(sys.argv[1])
    suite = unittest.TestLoader().loadTestsFromTestCase(Unattended)
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
