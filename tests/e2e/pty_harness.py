#!/usr/bin/env python3
"""Plays the terminal for one run of a program, in a pseudo-terminal of its own.

    pty_harness.py [--env NAME=VALUE]... [--unset NAME]... [--read-first S] [--freeze]
                   [--action key:HEX | signal:NAME] [--bound S] -- PROGRAM ARGS...

The program starts as the leader of a new session with the terminal as its controlling terminal and
as its standard input, output and error. The terminal is read for --read-first seconds; with
--freeze it is then no longer read at all and its buffer is filled up, as with a frozen network link,
until the program has ended (then the link comes back: what is left is read).
Then the action: keys typed (hex bytes) or a signal sent, or none. The program must end within --bound
seconds of it, or it is killed. Printed, one per line:

    status exit N | status signal NAME | status hang
    took SECONDS                 from the action to the end
    modes same | modes changed   the terminal's settings afterwards against before
    screen left | screen kept    after the last time the picture screen was entered, the main screen,
                                 the cursor and line wrapping came back (or it was never entered)
    message yes | message no     the exit message was written after the picture screen was left
    escapes yes | escapes no     any escape sequence was written at all
"""
import argparse
import fcntl
import os
import pty
import resource
import select
import signal
import struct
import sys
import termios
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--unset", action="append", default=[])
    parser.add_argument("--read-first", type=float, default=1.5)
    parser.add_argument("--freeze", action="store_true")
    parser.add_argument("--action", default="")
    parser.add_argument("--bound", type=float, default=5.0)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
    before = termios.tcgetattr(slave)
    env = dict(os.environ)
    for name in args.unset:
        env.pop(name, None)
    for item in args.env:
        name, value = item.split("=", 1)
        env[name] = value

    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        if slave > 2:
            os.close(slave)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        os.execve(command[0], command, env)

    output = bytearray()

    def ended():
        done, status = os.waitpid(pid, os.WNOHANG)
        return status if done == pid else None

    def read_for(seconds):
        """Reads until `seconds` have passed or the program ended; its status then."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            read_once(0.05)
            status = ended()
            if status is not None:
                return status
        return None

    def read_once(timeout):
        ready, _, _ = select.select([master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(master, 65536)
        except OSError:
            return False
        output.extend(data)
        return bool(data)

    status = read_for(args.read_first)
    if args.freeze and status is None:
        # Nobody reads any more; whatever room is left is taken, so the program meets a full terminal.
        filler = os.open(os.ttyname(slave), os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
        took = True
        while took:
            took = False
            try:
                while os.write(filler, b"f" * 4096) > 0:
                    took = True
            except BlockingIOError:
                pass
            time.sleep(0.2)
        os.close(filler)
        status = ended()

    started = time.monotonic()
    if status is None and args.action.startswith("key:"):
        os.write(master, bytes.fromhex(args.action[4:]))
    elif status is None and args.action.startswith("signal:"):
        os.kill(pid, getattr(signal, "SIG" + args.action[7:]))
    while status is None and time.monotonic() - started < args.bound:
        if args.freeze:
            time.sleep(0.05)
        else:
            read_once(0.05)
        status = ended()
    took = time.monotonic() - started
    if status is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        print("status hang")
    elif os.WIFSIGNALED(status):
        print("status signal " + signal.Signals(os.WTERMSIG(status)).name[3:])
    else:
        print("status exit %d" % os.WEXITSTATUS(status))
    print("took %.1f" % took)
    while read_once(0.2):
        pass
    print("modes " + ("same" if termios.tcgetattr(slave) == before else "changed"))

    def last(sequence):
        return output.rfind(sequence)

    # (the sequence that turns a mode on for the picture, the one that turns it back)
    pairs = [(b"\x1b[?1049h", b"\x1b[?1049l"), (b"\x1b[?25l", b"\x1b[?25h"), (b"\x1b[?7l", b"\x1b[?7h")]
    left = all(last(off) > last(on) or last(on) < 0 for on, off in pairs)
    print("screen " + ("left" if left else "kept"))
    print("message " + ("yes" if output.find(b"Glimmora version", max(last(b"\x1b[?1049l"), 0)) >= 0 else "no"))
    print("escapes " + ("yes" if b"\x1b" in output else "no"))
    if os.environ.get("PTY_HARNESS_DUMP"):
        with open(os.environ["PTY_HARNESS_DUMP"], "wb") as dump:
            dump.write(output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
