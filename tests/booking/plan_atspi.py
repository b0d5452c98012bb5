#!/usr/bin/python3
"""The seats of the event screen's plan read over AT-SPI, as a screen reader
reads them. It starts everything it needs and stops it again: a private
D-Bus session (dbus-run-session) with a runtime folder of its own, so the
accessibility bus of no other session is met, its own X server (Xvfb, on a
display it picks) and the helper program with the plan on screen; then it
checks what the plan says of its seats."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

APP = sys.argv[1]
failures = []


def check(what, got, wanted):
    if got != wanted:
        failures.append('%s: got %r, wanted %r' % (what, got, wanted))


def start_x():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1366x768x24',
                               '-nolisten', 'tcp'], pass_fds=[write_end],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b''
    while not number.endswith(b'\n'):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit('Xvfb did not start')
        number += chunk
    os.close(read_end)
    return server, ':' + number.decode().strip()


def find(node, test, depth=0):
    if node is None or depth > 20:
        return None
    try:
        if test(node):
            return node
        count = node.childCount
    except Exception:
        return None
    if count > 100:  # the plan's seats are looked at on their own
        return None
    for i in range(count):
        found = find(node.getChildAtIndex(i), test, depth + 1)
        if found is not None:
            return found
    return None


def the_plan():
    deadline = time.time() + 20
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == os.path.basename(APP):
                plan = find(app, lambda n: n.name == "Pianta dei posti dell'evento")
                if plan is not None:
                    return plan
        time.sleep(0.2)
    raise SystemExit('the plan never appeared on the accessibility bus')


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def main():
    server, display = start_x()
    program = None
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM='xcb', QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')
        subprocess.run(['dbus-send', '--session', '--dest=org.a11y.Bus', '--print-reply', '/org/a11y/bus',
                        'org.a11y.Bus.GetAddress'], env=env, check=True, stdout=subprocess.DEVNULL)
        program = subprocess.Popen([APP], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check('the program starts', program.stdout.readline().strip(), 'ready')

        def send(command):
            program.stdin.write(command + '\n')
            program.stdin.flush()
            check('the program answers ' + command, program.stdout.readline().strip(), 'done ' + command)

        plan = the_plan()
        check('role of the plan', plan.getRoleName(), 'list')
        check('seats of the plan', plan.childCount, 22)
        check('a free seat', plan.getChildAtIndex(0).name, 'Posto 1, libero')
        check('a booked seat', plan.getChildAtIndex(11).name, 'Posto 12, prenotato a Mario Rossi')
        check('a seat beside the plan', plan.getChildAtIndex(21).name, 'Accompagnatore, libero, fuori pianta')
        check('role of a seat', plan.getChildAtIndex(11).getRoleName(), 'list item')
        check('where a seat stands', plan.getChildAtIndex(11).description, 'Fila 3, colonna 5')
        for name in ('selectable', 'focusable'):
            if name not in states(plan.getChildAtIndex(11)):
                failures.append('the booked seat is not %s' % name)

        # By keyboard: the first key lands on the first seat, the next across.
        send('focus')
        send('Right')
        send('Right')
        time.sleep(0.3)
        focused = [plan.getChildAtIndex(i).name for i in range(plan.childCount)
                   if 'focused' in states(plan.getChildAtIndex(i))]
        check('the seat the keyboard is on', focused, ['Posto 2, libero'])
        if 'selected' not in states(plan.getChildAtIndex(1)):
            failures.append('the seat the keyboard is on is not selected')
        if 'selected' in states(plan.getChildAtIndex(0)):
            failures.append('the seat the keyboard left is still selected')
        program.stdin.write('quit\n')
        program.stdin.flush()
        program.wait(20)
        check('the program ends cleanly', program.returncode, 0)
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        server.terminate()
        server.wait()
    for failure in failures:
        print('FAIL:', failure)
    print('%d checks failed' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    if os.environ.get('VELMORA_ATSPI_SESSION') != '1':
        runtime = tempfile.mkdtemp(prefix='velmora-atspi-')
        try:
            env = dict(os.environ, XDG_RUNTIME_DIR=runtime, VELMORA_ATSPI_SESSION='1')
            sys.exit(subprocess.call(['dbus-run-session', '--', sys.executable, __file__] + sys.argv[1:], env=env))
        finally:
            shutil.rmtree(runtime, ignore_errors=True)
    import pyatspi  # noqa: E402 (the session's bus must be there first)
    sys.exit(main())
