#!/usr/bin/env python3
"""The report page of a real short sweep, opened in headless Chromium with
the network off: no console error, no dialog, no request beyond the page,
and the DOM after its script holds the answer, one row per point and charts
of a real size. The sweep's test file is named like an attack on the page.

Usage: report_in_browser.py SWEEP CHROMIUM [SCREENSHOT_DIR]
With SCREENSHOT_DIR, the page is also photographed at 1280 and 390 pixels
wide there, for a person to look at.

Chromium is driven over its DevTools pipe (file descriptors 3 and 4), so
nothing listens on a port and no package beyond Python is needed.
"""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HOSTILE = "<img src=x onerror=alert(1)>.dat"
DEADLINE_S = 45  # the test's own bound, inside ctest's timeout


class Browser:
    """Headless Chromium, spoken to as the DevTools protocol's pipe."""

    def __init__(self, chromium, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # Chromium reads commands on fd 3 and writes answers on fd 4.
        def arrange():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)
        command = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
                   "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--proxy-server=127.0.0.1:9", "--proxy-bypass-list=<-loopback>",
                   "--user-data-dir=" + profile, "about:blank"]
        # No network at all where this user may make a namespace without it.
        if shutil.which("unshare") and subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode == 0:
            command = ["unshare", "-n"] + command
        self.process = subprocess.Popen(command, pass_fds=(3, 4), preexec_fn=arrange, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        return self.answer(self.next_id)

    def read_message(self):
        while b"\0" not in self.buffer:
            left = self.deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise TimeoutError("Chromium did not answer in time")
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise EOFError("Chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def answer(self, wanted):
        while True:
            message = self.read_message()
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError(json.dumps(message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def wait_for(self, method):
        for event in self.events:
            if event.get("method") == method:
                return event
        while True:
            message = self.read_message()
            self.events.append(message)
            if message.get("method") == method:
                return message
            if message.get("method") == "Page.javascriptDialogOpening":
                # A dialog stops the page until it is answered: answer it, the
                # check below counts it as the failure it is.
                self.next_id += 1
                os.write(self.to_browser, json.dumps({"id": self.next_id, "method": "Page.handleJavaScriptDialog",
                                                      "params": {"accept": False},
                                                      "sessionId": message.get("sessionId")}).encode() + b"\0")

    def close(self):
        try:
            os.write(self.to_browser, json.dumps({"id": 0, "method": "Browser.close"}).encode() + b"\0")
            self.process.wait(timeout=10)
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# What the page shows once loaded and its script has run.
PROBE = """(() => {
  const svgs = Array.from(document.querySelectorAll("figure.chart svg")).map(svg => {
    const box = svg.getBoundingClientRect();
    return [box.width, box.height];
  });
  return JSON.stringify({
    answer: (document.getElementById("answer") || {}).textContent || "",
    rows: document.querySelectorAll("#points-table > tbody > tr").length,
    sortable: document.querySelectorAll("#points-table th.sortable").length,
    charts: document.querySelectorAll("figure.chart").length,
    svgs: svgs,
    images: document.querySelectorAll("img, iframe, object, embed").length,
    scripts: document.scripts.length,
    title: document.querySelector("h1").textContent,
    text: document.body.textContent,
    tableWider: document.querySelector(".scroll").scrollWidth > document.querySelector(".scroll").clientWidth,
    pageWider: document.documentElement.scrollWidth > window.innerWidth + 1,
  });
})()"""


def check_page(browser, url, points, width, failures):
    target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    for domain in ("Page", "Runtime", "Log", "Network"):
        browser.send(domain + ".enable", {}, session)
    browser.send("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": width < 600}, session)
    browser.events.clear()
    browser.send("Page.navigate", {"url": url}, session)
    browser.wait_for("Page.loadEventFired")
    # Let the sorted table's script and any late error land.
    time.sleep(0.3)
    result = browser.send("Runtime.evaluate", {"expression": PROBE, "returnByValue": True}, session)
    seen = json.loads(result["result"]["value"])
    # A click on a heading sorts without an error.
    browser.send("Runtime.evaluate", {"expression": "document.querySelector('#points-table th').click()"}, session)
    time.sleep(0.1)
    browser.send("Runtime.evaluate", {"expression": "1"}, session)

    where = "%s at %d px: " % (url.rsplit("/", 1)[-1], width)
    for event in browser.events:
        method = event.get("method", "")
        params = event.get("params", {})
        if method == "Runtime.exceptionThrown":
            failures.append(where + "script error: " + json.dumps(params.get("exceptionDetails", {}))[:300])
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "warning", "assert"):
            failures.append(where + "console " + params.get("type") + ": " + json.dumps(params.get("args"))[:300])
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") in ("error", "warning"):
            failures.append(where + "log: " + params["entry"].get("text", "")[:300])
        elif method == "Page.javascriptDialogOpening":
            failures.append(where + "a dialog opened: " + params.get("message", ""))
        elif method == "Network.requestWillBeSent":
            requested = params.get("request", {}).get("url", "")
            if requested != url:
                failures.append(where + "asked for " + requested)
    if "winner" not in seen["answer"] and "median" not in seen["answer"] and "undecided" not in seen["answer"]:
        failures.append(where + "no answer sentence: " + repr(seen["answer"]))
    if seen["rows"] != points:
        failures.append(where + "%d rows in the table of points, not %d" % (seen["rows"], points))
    if seen["sortable"] == 0:
        failures.append(where + "the script did not make the headings sortable")
    if seen["charts"] < 2 or len(seen["svgs"]) != seen["charts"]:
        failures.append(where + "charts %d, svgs %d" % (seen["charts"], len(seen["svgs"])))
    for w, h in seen["svgs"]:
        if not (w > 100 and h > 100):
            failures.append(where + "a chart drawn %gx%g" % (w, h))
    if seen["images"] != 0 or seen["scripts"] != 1:
        failures.append(where + "%d images or frames, %d scripts" % (seen["images"], seen["scripts"]))
    if HOSTILE not in seen["text"]:
        failures.append(where + "the test file's name is not shown as text")
    if seen["pageWider"]:
        failures.append(where + "the page is wider than the window: the reader must scroll it sideways")
    browser.send("Target.closeTarget", {"targetId": target})
    return seen


def sweep(sweep_path, folder, arguments):
    done = subprocess.run([sweep_path] + arguments, cwd=folder, capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        sys.exit("the sweep failed (%d): %s\n%s" % (done.returncode, " ".join(arguments), done.stderr))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sweep_path, chromium = os.path.abspath(sys.argv[1]), sys.argv[2]
    shots = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    with tempfile.TemporaryDirectory() as folder:
        sweep(sweep_path, folder, ["run", HOSTILE, "--workload", "read,random-read", "--pagesize", "4k,8k",
                                   "--filesize", "4m", "--runs", "3", "--warmup", "0", "--cache", "warm",
                                   "--latency", "--trace-dir", "traces", "--csv", "r.csv", "--json", "r.json",
                                   "--html", "run.html", "--quiet"])
        sweep(sweep_path, folder, ["report", "r.csv", "-o", "report.html"])
        sweep(sweep_path, folder, ["best", HOSTILE, "--workload", "read", "--pagesize", "4k,8k", "--filesize", "4m",
                                   "--cache", "warm", "--max-total-runs", "8", "--html", "best.html", "--quiet"])
        browser = Browser(chromium, os.path.join(folder, "profile"))
        browser.deadline = time.monotonic() + DEADLINE_S
        failures = []
        try:
            browser.send("Target.setDiscoverTargets", {"discover": False})
            for page, points in (("run.html", 4), ("report.html", 4), ("best.html", 2)):
                for width in (1280, 390):
                    check_page(browser, "file://" + os.path.join(folder, page), points, width, failures)
        finally:
            browser.close()
        if shots:
            os.makedirs(shots, exist_ok=True)
            for width in (1280, 390):
                subprocess.run(["timeout", "30", chromium, "--headless", "--no-sandbox", "--disable-gpu",
                                "--hide-scrollbars", "--proxy-server=127.0.0.1:9", "--proxy-bypass-list=<-loopback>",
                                "--user-data-dir=" + os.path.join(folder, "shots"),
                                "--screenshot=" + os.path.join(shots, "report-%d.png" % width),
                                "--window-size=%d,2400" % width, "file://" + os.path.join(folder, "report.html")],
                               capture_output=True)
    for failure in failures:
        print("FAIL: " + failure)
    print("%d passed, %d failed" % (6 - len({f.split(":")[0] for f in failures}), len({f.split(":")[0] for f in failures})))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
