#!/usr/bin/python3
"""The real program as a screen reader sees it, read through AT-SPI on a private session bus.

Starts pelmor with accessibility on, a client's Setting.xml in a private APPDATA, and checks:
the detail boxes' names, the preset list's description of its keys, and that the note written
beside 設定更新 is a notification whose coming to show (what Orca speaks) is sent when 設定更新
is pressed. Exit 0 passed, 1 failed, 77 skipped: only when the private bus or the accessibility
bus cannot start, said on standard output.

Usage: atspi_form.py PELMOR_EXECUTABLE  (under an X display, e.g. xvfb-run)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77

# A place that needs no question before it is written (the tables agree with it).
SETTING = (
    '<?xml version="1.0"?>\r\n<setting>\r\n  <lon>139.7</lon>\r\n  <lat>35.7</lat>\r\n'
    '  <areaCode>350</areaCode>\r\n  <amp>1.23</amp>\r\n  <pref>東京都</pref>\r\n'
    '  <city>千代田区</city>\r\n</setting>\r\n'
)
BOX_NAMES = ['経度', '緯度', '住所', '都道府県', '市区町村', 'エリア名', 'エリアコード', '地盤増幅率']
PRESET_LIST = 'プリセット現在地'
PRESET_KEYS = ['右クリック', 'Enter', 'メニューキー', 'Shift+F10', 'F2', 'Delete']
WRITE_NOTE = 'SignalNowExpress に書き込みました。'

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print('FAIL: ' + message, flush=True)
    return condition


def skip(reason):
    print('SKIP: ' + reason, flush=True)
    sys.exit(SKIP)


def start_private_bus():
    """A session bus of this test's own, and the accessibility bus its launcher starts on it."""
    if shutil.which('dbus-daemon') is None or shutil.which('dbus-send') is None:
        skip('no dbus-daemon or dbus-send: the private session bus cannot start')
    daemon = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              start_new_session=True)
    address = daemon.stdout.readline().strip()
    if not address:
        skip('the private session bus did not start: ' + daemon.stderr.read().strip())
    os.environ['DBUS_SESSION_BUS_ADDRESS'] = address
    asked = subprocess.run(['dbus-send', '--session', '--dest=org.a11y.Bus', '--print-reply',
                            '/org/a11y/bus', 'org.a11y.Bus.GetAddress'],
                           capture_output=True, text=True, timeout=30)
    if asked.returncode != 0:
        stop_group(daemon)
        skip('the accessibility bus (at-spi-bus-launcher) did not start: ' + asked.stderr.strip())
    return daemon


def stop_group(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    process.wait(timeout=10)


def start_program(executable, home):
    appdata = os.path.join(home, 'appdata')
    os.makedirs(os.path.join(appdata, 'SignalNowExpress'))
    with open(os.path.join(appdata, 'SignalNowExpress', 'Setting.xml'), 'w', encoding='utf-8') as f:
        f.write(SETTING)
    runtime = os.path.join(home, 'runtime')
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, HOME=home, APPDATA=appdata, XDG_RUNTIME_DIR=runtime,
               XDG_CONFIG_HOME=os.path.join(home, 'config'), XDG_DATA_HOME=os.path.join(home, 'data'),
               XDG_CACHE_HOME=os.path.join(home, 'cache'), QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1',
               QTWEBENGINE_DISABLE_SANDBOX='1', LANG='C.UTF-8',
               QT_LOGGING_RULES='qt.webenginecontext.info=false')
    log = open(os.path.join(home, 'program.log'), 'w+', encoding='utf-8', errors='replace')
    return subprocess.Popen([executable], env=env, stderr=log), os.path.join(appdata, 'SignalNowExpress', 'Setting.xml')


def could_not_reach_display(home):
    """The program's log says the X server refused its connection. The virtual display now and
    then refuses one client while the accessibility bus's own clients connect: nothing of the
    program's, so the start is tried again once."""
    with open(os.path.join(home, 'program.log'), encoding='utf-8', errors='replace') as log:
        text = log.read()
    sys.stderr.write(text)
    return 'could not connect to display' in text


def descendants(root, limit=3000):
    """Every object under root, leaving out the web page's own tree (the form's controls are
    what is read here)."""
    import pyatspi
    found, queue = [], [root]
    while queue and len(found) < limit:
        obj = queue.pop(0)
        found.append(obj)
        try:
            if obj.getRole() in (pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME):
                continue
            queue.extend(child for child in obj if child is not None)
        except Exception:  # an object gone meanwhile
            continue
    return found


def find_application(program, timeout):
    import pyatspi
    pid = program.pid
    end = time.monotonic() + timeout
    while time.monotonic() < end and program.poll() is None:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    objects = descendants(app)
                    if any(o.name == PRESET_LIST for o in objects):
                        return app, objects
            except Exception:
                pass
        time.sleep(0.5)
    return None, []


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    daemon = start_private_bus()
    try:
        import pyatspi
        from gi.repository import GLib
    except ImportError as e:
        print('FAIL: python3-pyatspi is needed to read the AT-SPI tree (tools/pelmor.sh test installs it): %s' % e)
        stop_group(daemon)
        return 1
    home = tempfile.mkdtemp(prefix='pelmor-atspi-')
    program, setting = start_program(sys.argv[1], home)
    try:
        app, objects = find_application(program, 90)
        if app is None and program.poll() is not None and could_not_reach_display(home):
            shutil.rmtree(home, ignore_errors=True)
            home = tempfile.mkdtemp(prefix='pelmor-atspi-')
            program, setting = start_program(sys.argv[1], home)
            app, objects = find_application(program, 90)
        if not check(app is not None, 'the program did not appear on the accessibility bus with its form (%s)'
                     % ('ended with %d' % program.returncode if program.poll() is not None else 'still running')):
            return 1
        by_name = {}
        for obj in objects:
            by_name.setdefault(obj.name, []).append(obj)

        for name in BOX_NAMES:
            roles = [o.getRoleName() for o in by_name.get(name, [])]
            check('text' in roles or 'entry' in roles, 'box %s: named objects with roles %s' % (name, roles))

        lists = [o for o in by_name.get(PRESET_LIST, []) if o.getRole() != pyatspi.ROLE_PANEL]
        if check(lists, 'no preset list named %s' % PRESET_LIST):
            description = lists[0].description
            for key in PRESET_KEYS:
                check(key in description, 'the preset list does not name %s: "%s"' % (key, description))

        # The note, hidden until something is written, is a notification: Orca speaks one when it
        # comes to show.
        shown = []

        def on_event(event):
            try:
                if event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
                    shown.append((event.type, event.detail1, event.source.name))
            except Exception:
                pass

        pyatspi.Registry.registerEventListener(on_event, 'object:state-changed:showing',
                                               'object:property-change:accessible-name')
        buttons = [o for o in by_name.get('設定更新', []) if o.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        if not check(buttons, 'no push button 設定更新'):
            return 1
        # The same place is written back: the file is replaced, not its text changed.
        before = os.stat(setting)
        action = buttons[0].queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check('Press' in names, '設定更新 offers no Press action: %s' % names)
        GLib.timeout_add(100, lambda: (action.doAction(names.index('Press')), False)[1])

        def stop_when_spoken():
            if any(t.startswith('object:state-changed:showing') and d == 1 and WRITE_NOTE in n
                   for t, d, n in shown):
                pyatspi.Registry.stop()
                return False
            return True

        GLib.timeout_add(100, stop_when_spoken)
        GLib.timeout_add(30000, lambda: (pyatspi.Registry.stop(), False)[1])
        pyatspi.Registry.start()
        after = os.stat(setting)
        check((after.st_ino, after.st_mtime_ns) != (before.st_ino, before.st_mtime_ns),
              '設定更新 wrote nothing into Setting.xml')
        check(any(t.startswith('object:state-changed:showing') and d == 1 and WRITE_NOTE in n
                  for t, d, n in shown),
              'no notification "%s" came to show; events of notifications: %s' % (WRITE_NOTE, shown))
    finally:
        # Asked to end as a session ends it (SIGTERM), the program closes its form and exits 0.
        program.terminate()
        try:
            program.wait(timeout=30)
            check(program.returncode == 0, 'the program ended with %d after SIGTERM, not 0' % program.returncode)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
            check(False, 'the program did not end within 30 s of SIGTERM')
        stop_group(daemon)
        shutil.rmtree(home, ignore_errors=True)
    print('PASS' if not failures else '%d failed' % len(failures))
    return 0 if not failures else 1


if __name__ == '__main__':
    sys.exit(main())
