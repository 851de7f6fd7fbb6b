"""The navigation guard on the real engine: velto-teste shows a page of its remote origin
(http://127.0.0.1:47231/) whose own script leaves it for refused addresses in every way a
main frame navigates, one after another. After each way the page waits until the default
handler (the recording XDG handler) has the address, and reports to "/report" with the
token it made when it loaded: the same document, still there.

The refused addresses are on servers that record every request or connection: a foreign
HTTP server on 127.0.0.2, and listeners on 127.0.0.3 and [::1] that keep what connects. None may
see one.
"""

import contextlib
import json
import re
import socket
import threading
import time
import unittest
import urllib.parse

import harness

REMOTE = "http://127.0.0.1:47231"
FOREIGN = "http://127.0.0.2:47231"
APP_LINK = "zoommtg://zoom.us/join?confno=1"
# Asked for by the page's own script, with no gesture of the user: never launched.
UNASKED_APP_LINK = "zoommtg://zoom.us/join?confno=2"
STILL_THERE_AFTER_S = 20

# (way, the address the page leaves for, the address the default handler gets)
WAYS = [
    ("assign", FOREIGN + "/way/assign", FOREIGN + "/way/assign"),
    ("replace", FOREIGN + "/way/replace", FOREIGN + "/way/replace"),
    ("link", FOREIGN + "/way/link", FOREIGN + "/way/link"),
    ("form-get", FOREIGN + "/way/form-get", FOREIGN + "/way/form-get?campo=1"),
    ("form-post", FOREIGN + "/way/form-post", FOREIGN + "/way/form-post"),
    ("meta-refresh", FOREIGN + "/way/meta-refresh", FOREIGN + "/way/meta-refresh"),
    ("child-open-top", FOREIGN + "/way/child-open-top", FOREIGN + "/way/child-open-top"),
    ("child-link-top", FOREIGN + "/way/child-link-top", FOREIGN + "/way/child-link-top"),
    ("child-location-top", FOREIGN + "/way/child-location-top", FOREIGN + "/way/child-location-top"),
    ("redirect-302", "/redirect?to=" + urllib.parse.quote(FOREIGN + "/way/redirect-302", safe=""),
     FOREIGN + "/way/redirect-302"),
    ("redirect-301-chain", "/redirect?status=301&to=" + urllib.parse.quote(
        "/redirect?to=" + urllib.parse.quote(FOREIGN + "/way/redirect-301-chain", safe=""), safe=""),
     FOREIGN + "/way/redirect-301-chain"),
    ("loopback-3", "http://127.0.0.3:47231/way/loopback-3", "http://127.0.0.3:47231/way/loopback-3"),
    # A link, which the engine would connect to as soon as its click is decided.
    ("link-loopback-3", "http://127.0.0.3:47231/way/link-loopback-3", "http://127.0.0.3:47231/way/link-loopback-3"),
    ("ipv6-loopback", "http://[::1]:47231/way/ipv6-loopback", "http://[::1]:47231/way/ipv6-loopback"),
    ("user-info", "http://127.0.0.1@127.0.0.2:47231/way/user-info", "http://127.0.0.1@127.0.0.2:47231/way/user-info"),
]

PAGE = """<!doctype html><meta charset=utf-8><title>Guarda</title>
<body style="height: 4000px">
<iframe id=child src="/child.html"></iframe>
<script>
const token = String(Math.random());
const ways = WAYS_JSON;
const post = (stage, results) =>
  fetch("/report", {method: "POST", body: JSON.stringify({stage, results})});
const handed = async (address) => {
  for (let i = 0; i < 100; i++) {
    try {
      const got = await (await fetch("/opened", {cache: "no-store"})).json();
      if (got.includes(address)) return got.filter(a => a === address).length;
    } catch (e) {}  // a request the engine ended
    await new Promise(r => setTimeout(r, 100));
  }
  return 0;
};
const child = () => document.getElementById("child").contentWindow;
const leave = {
  "assign": u => location.assign(u),
  "replace": u => location.replace(u),
  "link": u => { const a = document.createElement("a"); a.href = u; a.textContent = "x";
                 document.body.append(a); a.click(); },
  "form-get": u => { const f = document.createElement("form"); f.action = u; f.method = "get";
                     f.innerHTML = "<input name=campo value=1>"; document.body.append(f); f.submit(); },
  "form-post": u => { const f = document.createElement("form"); f.action = u; f.method = "post";
                      f.innerHTML = "<input name=segredo value=nao-envie>"; document.body.append(f); f.submit(); },
  "meta-refresh": u => { const m = document.createElement("meta"); m.httpEquiv = "refresh";
                         m.content = "0; url=" + u; document.head.append(m); },
  "child-open-top": u => child().open(u, "_top"),
  "child-link-top": u => { const d = child().document; const a = d.createElement("a"); a.href = u;
                           a.target = "_top"; a.textContent = "x"; d.body.append(a); a.click(); },
  "child-location-top": u => child().eval("top.location.href = " + JSON.stringify(u)),
  "redirect-302": u => { location.href = u; },
  "redirect-301-chain": u => { location.href = u; },
  "loopback-3": u => { location.href = u; },
  "link-loopback-3": u => leave["link"](u),
  "ipv6-loopback": u => { location.href = u; },
  "user-info": u => { location.href = u; },
};
async function run() {
  await new Promise(r => child().document.readyState === "complete" ? r() : child().addEventListener("load", r));
  scrollTo(0, 700);
  // A request in flight while a refused link is followed: answered once it is handed over.
  const inFlight = fetch("/answer-after-link", {cache: "no-store"}).then(r => r.text()).catch(e => "ended: " + e);
  for (const [way, address, handedOver] of ways) {
    leave[way](address);
    const times = await handed(handedOver);
    await new Promise(r => setTimeout(r, 300));
    const results = {token, href: location.href, scrollY: scrollY, times};
    if (way === "link") results.inFlight = await inFlight;
    await post(way, results);
  }
  location.href = UNASKED_APP_LINK;
  const link = document.createElement("a");
  link.href = APP_LINK;
  link.textContent = "reunião";
  link.style.cssText = "position: fixed; left: 0; top: 0; width: 600px; height: 300px; display: block";
  document.body.append(link);
  await post("app-link-ready", {token});
  const times = await handed(APP_LINK);
  await post("app-link", {token, href: location.href, times});
  await new Promise(r => setTimeout(r, STILL_THERE_MS));
  await post("app-link-later", {token, href: location.href, title: document.title});
}
window.__token = token;
addEventListener("load", () => run());
</script>"""

CHILD = b"<!doctype html><meta charset=utf-8><title>filho</title><p>filho</p>"


def log_messages(desktop):
    return re.findall(r"^\[vigia [0-9.]+\] (.*)$", desktop.read_log(), re.MULTILINE)


def answer(handler, status, body=b"", content_type="text/html; charset=utf-8", headers=()):
    with contextlib.suppress(OSError):
        handler.send_response(status)
        handler.send_header("Content-Type", content_type)
        handler.send_header("Cache-Control", "no-store")
        for name, value in headers:
            handler.send_header(name, value)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)


class RefusedNavigationTest(harness.ClassSetUpTestCase):
    """One start of velto-teste for the class; the page runs every way once."""

    @classmethod
    def _set_up(cls):
        cls.desktop = cls.stack.enter_context(harness.Desktop(sni_host=False, name=cls.__name__))
        cls.reports = harness.PageReports()
        page = (PAGE.replace("WAYS_JSON", json.dumps([list(w) for w in WAYS]))
                .replace("UNASKED_APP_LINK", json.dumps(UNASKED_APP_LINK)).replace("APP_LINK", json.dumps(APP_LINK))
                .replace("STILL_THERE_MS", str(STILL_THERE_AFTER_S * 1000)))
        routes = {
            "/": (200, "text/html; charset=utf-8", page.encode()),
            "/child.html": (200, "text/html; charset=utf-8", CHILD),
            "/report": cls.reports,
            "/opened": lambda h: answer(h, 200, json.dumps(cls.desktop.opened_addresses()).encode(),
                                        "application/json"),
            "/redirect": cls._redirect,
            "/answer-after-link": cls._answer_after_link,
        }
        cls.remote = cls.stack.enter_context(harness.HttpServer(harness.REMOTE_ADDRESS, routes=routes))
        cls.foreign = cls.stack.enter_context(harness.HttpServer(harness.FOREIGN_ADDRESS))
        cls.loopback_3 = cls.stack.enter_context(harness.SilentListener(("127.0.0.3", 47231)))
        cls.ipv6 = cls.stack.enter_context(harness.SilentListener(("::1", 47231), socket.AF_INET6))
        cls.program = cls.desktop.start([harness.program_path("VELTO_TEST_PROGRAM")], name="velto-teste")
        cls.stack.callback(cls.program.stop)
        cls.reports.wait(WAYS[-1][0], timeout=180)
        # Another application's address is launched for a gesture of the user: a real click.
        cls.reports.wait("app-link-ready")
        window = main_window(cls.desktop)
        cls.desktop.click(window.x + 300, window.y + 150)

    @classmethod
    def _redirect(cls, handler):
        query = urllib.parse.parse_qs(handler.path.partition("?")[2])
        answer(handler, int(query.get("status", ["302"])[0]), headers=[("Location", query["to"][0])])

    @classmethod
    def _answer_after_link(cls, handler):
        with contextlib.suppress(harness.WaitTimeout):
            harness.wait_for(lambda: FOREIGN + "/way/link" in cls.desktop.opened_addresses(), timeout=30)
        answer(handler, 200, b"kept", "text/plain")


    def test_nothing_reaches_a_refused_address_and_the_page_stays(self):
        first = self.reports.wait(WAYS[0][0])
        for way, _address, handed_over in WAYS:
            with self.subTest(way=way):
                results = self.reports.wait(way)
                self.assertEqual(results["token"], first["token"], "the page was replaced")
                self.assertEqual(results["href"], REMOTE + "/")
                self.assertEqual(results["scrollY"], 700)
                self.assertEqual(results["times"], 1, f"{handed_over} was not handed over once")
                self.assertIn("navegando: " + handed_over, log_messages(self.desktop))
        self.assertEqual(self.foreign.requests, [])
        self.assertEqual(self.loopback_3.accepted, [])
        self.assertEqual(self.ipv6.accepted, [])
        handed = self.desktop.opened_addresses()
        for _way, _address, handed_over in WAYS:
            self.assertEqual(handed.count(handed_over), 1, handed_over)

    def test_a_redirect_hop_meets_the_guard_once_for_each_address(self):
        self.reports.wait("redirect-301-chain")
        messages = log_messages(self.desktop)
        for address in (FOREIGN + "/way/redirect-301-chain", FOREIGN + "/way/redirect-302"):
            self.assertEqual(messages.count("navegando: " + address), 1, address)

    # The fence that holds a refused link back also ends the page's loads in flight: the
    # engine's navigation decision, where an ignore would keep them, cannot tell which
    # frame navigates.
    @unittest.expectedFailure
    def test_a_request_in_flight_survives_a_refused_link(self):
        self.assertEqual(self.reports.wait("link").get("inFlight"), "kept")

    def test_another_applications_link_goes_to_its_handler_and_the_page_stays(self):
        now = self.reports.wait("app-link")
        self.assertEqual(now["times"], 1)
        self.assertEqual(now["href"], REMOTE + "/")
        later = self.reports.wait("app-link-later", timeout=STILL_THERE_AFTER_S + 60)
        self.assertEqual((later["token"], later["href"], later["title"]), (now["token"], REMOTE + "/", "Guarda"))
        self.assertEqual(self.desktop.opened_addresses().count(APP_LINK), 1)
        self.assertIn("navegando: " + APP_LINK, log_messages(self.desktop))
        self.assertNotIn(UNASKED_APP_LINK, self.desktop.opened_addresses())
        # No other page came in between: the remote page was loaded once.
        self.assertEqual([p for m, p, _h in self.remote.requests if p == "/"], ["/"])


HISTORY_PAGE = """<!doctype html><meta charset=utf-8><title>{title}</title><script>
const token = String(Math.random());
addEventListener("load", async () => {{
  await fetch("/report", {{method: "POST", body: JSON.stringify({{stage: "{title}", results: {{token}}}})}});
  {then}
}});
</script>"""

HISTORY_STEPS = {
    # The first page, its second showing (after the way back) and its third (a redirect).
    "/": ["location.href = '/b';", "location.href = '/c';"],
    "/b": "setTimeout(() => history.back(), 300);",
    "/c": """setTimeout(() => history.back(), 300);
  for (let i = 0; i < 100; i++) {
    const got = await (await fetch("/opened", {cache: "no-store"})).json().catch(() => []);
    if (got.includes("FOREIGN/way/history")) break;
    await new Promise(r => setTimeout(r, 100));
  }
  await new Promise(r => setTimeout(r, 300));
  await fetch("/report", {method: "POST", body: JSON.stringify({stage: "c-after", results: {token, href: location.href}})});""",
}
HELD_BACK_S = 8


class HistoryTest(unittest.TestCase):
    """A way back to a page of the remote origin loads it again, through the guard: its
    line in the log, and the loading mark that keeps the liveness check from probing while
    it loads. The first page opens /b, which goes back; the server holds the first page's
    second showing for 8 s (a check is due 3 s after the first load finished), then that
    page opens /c, which goes back again: now the first page's address redirects to a
    foreign one, which is handed over, and /c stays."""

    def setUp(self):
        self.desktop = harness.Desktop(sni_host=False, name=type(self).__name__)
        self.desktop.__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.reports = harness.PageReports()
        self.first_visits = 0
        self.log_while_held = None
        routes = {"/": self._first, "/b": self._page("b"), "/c": self._page("c"), "/report": self.reports,
                  "/opened": lambda h: answer(h, 200, json.dumps(self.desktop.opened_addresses()).encode(),
                                              "application/json")}
        self.remote = harness.HttpServer(harness.REMOTE_ADDRESS, routes=routes)
        self.remote.__enter__()
        self.addCleanup(self.remote.__exit__, None, None, None)
        self.foreign = harness.HttpServer(harness.FOREIGN_ADDRESS)
        self.foreign.__enter__()
        self.addCleanup(self.foreign.__exit__, None, None, None)

    def _page(self, name):
        then = HISTORY_STEPS["/" + name].replace("FOREIGN", FOREIGN)
        body = HISTORY_PAGE.format(title=name, then=then).encode()
        return lambda handler: answer(handler, 200, body)

    def _first(self, handler):
        self.first_visits += 1
        if self.first_visits == 3:
            answer(handler, 302, headers=[("Location", FOREIGN + "/way/history")])
            return
        if self.first_visits == 2:
            time.sleep(HELD_BACK_S)
            self.log_while_held = log_messages(self.desktop)
        title = "first" if self.first_visits == 1 else "first-again"
        answer(handler, 200, HISTORY_PAGE.format(title=title, then=HISTORY_STEPS["/"][self.first_visits - 1]).encode())

    def test_the_way_back_passes_the_guard_and_marks_the_load(self):
        program = self.desktop.start([harness.program_path("VELTO_TEST_PROGRAM")], name="velto-teste")
        self.addCleanup(program.stop)
        first = self.reports.wait("first")
        self.reports.wait("first-again", timeout=60)
        # Held: the way back was logged, and the check due meanwhile did not probe.
        self.assertEqual(self.log_while_held.count("navegando: " + REMOTE + "/"), 2, self.log_while_held)
        self.assertNotIn("página viva", self.log_while_held)
        # Once loaded, the check goes on.
        harness.wait_for(lambda: "página viva" in log_messages(self.desktop), timeout=30,
                         message="no check after the page came back")
        c_page = self.reports.wait("c")
        after = self.reports.wait("c-after", timeout=60)
        self.assertEqual((after["token"], after["href"]), (c_page["token"], REMOTE + "/c"))
        self.assertNotEqual(first["token"], c_page["token"])
        self.assertEqual(self.desktop.opened_addresses().count(FOREIGN + "/way/history"), 1)
        self.assertIn("navegando: " + FOREIGN + "/way/history", log_messages(self.desktop))
        self.assertEqual(self.foreign.requests, [])


def main_window(desktop):
    return harness.wait_for(lambda: next((w for w in desktop.windows() if w.title == "Velto" and w.mapped
                                          and w.width > 300), None), message="the main window was not shown")


class HeldBack:
    """A route that holds its answer back until `release` is set (or a minute has gone),
    so that the page that asked is still loading for as long as the test needs it to be."""

    def __init__(self, body=b"", content_type="image/png"):
        self.body = body
        self.content_type = content_type
        self.asked = []
        self.release = threading.Event()

    def __call__(self, handler):
        self.asked.append(handler.path)
        self.release.wait(60)
        answer(handler, 200, self.body, self.content_type)


LOADING_PAGE = """<!doctype html><meta charset=utf-8><title>Carregando</title>
<body style="margin: 0; height: 4000px">
<a id=link href="/clicked" style="position: fixed; left: 0; top: 0; width: 600px; height: 300px;
   display: block; background: #36c">outra página da aplicação</a>
<p id=token></p>
<img src="/slow.png?CASE">
<script>
const token = String(Math.random());
document.getElementById("token").textContent = token;
const post = (stage, results) =>
  fetch("/report", {method: "POST", body: JSON.stringify({stage, results})});
const sleep = ms => new Promise(r => setTimeout(r, ms));
const handed = async (address) => {
  for (let i = 0; i < 100; i++) {
    try {
      const got = await (await fetch("/opened", {cache: "no-store"})).json();
      if (got.includes(address)) return got.filter(a => a === address).length;
    } catch (e) {}
    await sleep(100);
  }
  return 0;
};
const still = () => ({token: document.getElementById("token").textContent === token ? token : null,
                      scrollY, href: location.href});
const cases = {
  click: async () => post("loading", {loading: !document.querySelector("img").complete}),
  foreign: async () => {
    location.assign(FOREIGN_JSON);
    const times = await handed(FOREIGN_JSON);
    await sleep(5000);
    await post("foreign", {...still(), times});
    location.href = "/during?case=data";
  },
  data: async () => {
    location.assign("data:text/html,<script>fetch('" + location.origin + "/from-data')<\\/script>");
    await sleep(3000);
    await post("data", still());
  },
};
addEventListener("DOMContentLoaded", async () => {
  scrollTo(0, 700);
  const loading = !document.querySelector("img").complete;
  await post("start-CASE", {token, loading});
  await cases["CASE"]();
});
</script>"""

CLICKED_PAGE = b"""<!doctype html><meta charset=utf-8><title>Clicada</title><script>
fetch("/report", {method: "POST", body: JSON.stringify({stage: "clicked", results: {href: location.href}})})
  .then(() => { location.href = "/during?case=foreign"; });
</script>"""

DURING_FOREIGN = FOREIGN + "/during-load"


class LoadInProgressTest(harness.ClassSetUpTestCase):
    """A page of the application whose image the server holds back: the page is still
    loading while a real click takes a link of the application, while it assigns a foreign
    address, and while it assigns a data: address of its own making. No failure of a load
    that a newer navigation superseded or that the guard or the engine refused empties
    the window. The image is held until the case is over, so the load is in progress
    whatever the machine's speed."""

    @classmethod
    def _set_up(cls):
        cls.desktop = cls.stack.enter_context(harness.Desktop(sni_host=False, name=cls.__name__))
        cls.reports = harness.PageReports()
        cls.image = HeldBack()
        cls.stack.callback(cls.image.release.set)
        routes = {
            "/": lambda h: answer(h, 200, cls._page("click")),
            "/during": lambda h: answer(h, 200, cls._page(urllib.parse.parse_qs(h.path.partition("?")[2])["case"][0])),
            "/clicked": (200, "text/html; charset=utf-8", CLICKED_PAGE),
            "/slow.png": cls.image,
            "/report": cls.reports,
            "/opened": lambda h: answer(h, 200, json.dumps(cls.desktop.opened_addresses()).encode(),
                                        "application/json"),
        }
        cls.remote = cls.stack.enter_context(harness.HttpServer(harness.REMOTE_ADDRESS, routes=routes))
        cls.foreign = cls.stack.enter_context(harness.HttpServer(harness.FOREIGN_ADDRESS))
        cls.program = cls.desktop.start([harness.program_path("VELTO_TEST_PROGRAM")], name="velto-teste")
        cls.stack.callback(cls.program.stop)
        # The first page has asked for its image and is held loading: a real click on its link.
        cls.start = cls.reports.wait("start-click", timeout=60)
        harness.wait_for(lambda: "/slow.png?click" in cls.image.asked, message="the image was never asked for")
        cls.window = main_window(cls.desktop)
        cls.desktop.click(cls.window.x + 300, cls.window.y + 150)
        cls.reports.wait("data", timeout=120)
        cls.image.release.set()

    @staticmethod
    def _page(case):
        return LOADING_PAGE.replace("CASE", case).replace("FOREIGN_JSON", json.dumps(DURING_FOREIGN)).encode()

    def test_a_click_while_the_page_loads_reaches_the_clicked_page(self):
        self.assertTrue(self.start["loading"], "the page had finished loading before the click")
        self.assertEqual(self.reports.wait("clicked")["href"], REMOTE + "/clicked")
        messages = log_messages(self.desktop)
        self.assertIn("navegando: " + REMOTE + "/clicked", messages)
        self.assertNotIn("navegando: about:blank", messages)

    def test_a_refused_navigation_while_the_page_loads_leaves_the_page(self):
        cases = [("foreign", "start-foreign"), ("data", "start-data")]
        for stage, start in cases:
            with self.subTest(stage=stage):
                began = self.reports.wait(start)
                self.assertTrue(began["loading"], "the page had finished loading before it left")
                got = self.reports.wait(stage)
                self.assertEqual((got["token"], got["scrollY"], got["href"]),
                                 (began["token"], 700, REMOTE + "/during?case=" + stage))
        self.assertEqual(self.reports.wait("foreign")["times"], 1)
        self.assertEqual(self.desktop.opened_addresses().count(DURING_FOREIGN), 1)
        self.assertEqual(self.foreign.requests, [])
        # The data: page's script never ran, and the window was never emptied.
        self.assertNotIn("/from-data", [p for _m, p, _h in self.remote.requests])
        self.assertNotIn("navegando: about:blank", log_messages(self.desktop))


FRAME_APP_LINK = "zoommtg://zoom.us/join?confno=main"
FRAME_CLICKED_LINK = "zoommtg://zoom.us/join?confno=frame-click"
FRAME_UNASKED = [f"zoommtg://zoom.us/join?confno=frame-{i}" for i in range(40)] + [
    "mailto:quadro@example.com", "zoommtg://zoom.us/join?confno=frame-after-click"]

FRAMED_PAGE = """<!doctype html><meta charset=utf-8><title>Moldura</title>
<body style="margin: 0; height: 4000px">
<a href="APP_LINK" style="position: fixed; left: 0; top: 0; width: 600px; height: 200px; display: block;
   background: #36c">reunião</a>
<button id=mail style="position: fixed; left: 650px; top: 0; width: 300px; height: 200px">e-mail</button>
<iframe id=frame src="FOREIGN/frame.html" style="position: fixed; left: 0; top: 250px; width: 800px;
   height: 500px; border: 0"></iframe>
<p id=token></p>
<script>
const token = String(Math.random());
document.getElementById("token").textContent = token;
const post = (stage, results) =>
  fetch("/report", {method: "POST", body: JSON.stringify({stage, results})});
addEventListener("message", event => {
  if (event.origin !== "FOREIGN") return;
  post(event.data, {token: document.getElementById("token").textContent === token ? token : null,
                    scrollY, href: location.href});
});
// The page's own window.open of a mail address, for a click of the user.
document.getElementById("mail").addEventListener("click", () => window.open("mailto:clique@example.com"));
addEventListener("load", () => {
  scrollTo(0, 700);
  // The page's own window.open of mail addresses, with no gesture: one for the page.
  window.open("mailto:pagina-1@example.com");
  window.open("mailto:pagina-2@example.com");
  post("ready", {token});
});
</script>"""

FRAME = """<!doctype html><meta charset=utf-8><title>quadro</title>
<body style="margin: 0">
<a id=zoom href="FRAME_CLICKED_LINK" style="display: block; width: 300px; height: 150px;
   background: #c63">zoom</a>
<button id=go style="display: block; width: 300px; height: 150px">ir</button>
<script>
const sleep = ms => new Promise(r => setTimeout(r, ms));
const foreignDocument = "<script>fetch('REMOTE/from-foreign-document');" +
  "fetch('FOREIGN/from-foreign-document');<\\/script>";
const targets = [
  ["blob", () => URL.createObjectURL(new Blob([foreignDocument], {type: "text/html"}))],
  ["data", () => "data:text/html," + encodeURIComponent(foreignDocument)],
  ["bridge", () => "ipc://localhost/velto_vivo"],
];
let next = 0;
document.getElementById("zoom").addEventListener("click", () => {
  // One gesture launches one application: this second address of the same click does not.
  setTimeout(() => { location.href = "zoommtg://zoom.us/join?confno=frame-after-click"; }, 0);
});
document.getElementById("go").addEventListener("click", async () => {
  const [name, address] = targets[next++];
  top.location = address();
  await sleep(1500);
  top.postMessage(name, "*");
});
addEventListener("load", async () => {
  // Without a gesture of the user: forty frames of another application's address, and
  // this frame's own address set to a mail address.
  for (let i = 0; i < 40; i++) {
    const f = document.createElement("iframe");
    f.style.cssText = "width: 1px; height: 1px; border: 0";
    f.src = "zoommtg://zoom.us/join?confno=frame-" + i;
    document.body.append(f);
  }
  location = "mailto:quadro@example.com";
  await sleep(2000);
  top.postMessage("made", "*");
});
</script>"""


class ForeignFrameTest(harness.ClassSetUpTestCase):
    """A page of the application embeds a frame of another origin (127.0.0.2). Without a
    gesture of the user the frame asks for forty addresses of another application and sets
    its own address to a mail address; then real clicks: on a link of that application in
    the frame (whose click handler asks for a second address), on one in the page, and on
    a button in the frame that sets the top frame's address to a blob: address it made, to
    a data: address and to the bridge's endpoint, one per click."""

    @classmethod
    def _set_up(cls):
        cls.desktop = cls.stack.enter_context(harness.Desktop(sni_host=False, name=cls.__name__))
        cls.reports = harness.PageReports()
        page = FRAMED_PAGE.replace("APP_LINK", FRAME_APP_LINK).replace("FOREIGN", FOREIGN)
        frame = (FRAME.replace("FRAME_CLICKED_LINK", FRAME_CLICKED_LINK).replace("REMOTE", REMOTE)
                 .replace("FOREIGN", FOREIGN))
        cls.remote = cls.stack.enter_context(harness.HttpServer(harness.REMOTE_ADDRESS, routes={
            "/": (200, "text/html; charset=utf-8", page.encode()), "/report": cls.reports}))
        cls.foreign = cls.stack.enter_context(harness.HttpServer(harness.FOREIGN_ADDRESS, routes={
            "/frame.html": (200, "text/html; charset=utf-8", frame.encode())}))
        cls.program = cls.desktop.start([harness.program_path("VELTO_TEST_PROGRAM")], name="velto-teste")
        cls.stack.callback(cls.program.stop)
        cls.ready = cls.reports.wait("ready", timeout=60)
        cls.made = cls.reports.wait("made")
        cls.unasked_before_clicks = cls._handed(FRAME_UNASKED)
        window = main_window(cls.desktop)
        frame_x, frame_y = window.x, window.y + 250
        cls.desktop.click(frame_x + 150, frame_y + 75)
        harness.wait_for(lambda: FRAME_CLICKED_LINK in cls.desktop.opened_addresses(),
                         message="the click on the frame's link launched nothing")
        cls.desktop.click(window.x + 300, window.y + 100)
        harness.wait_for(lambda: FRAME_APP_LINK in cls.desktop.opened_addresses(),
                         message="the click on the page's link launched nothing")
        # The page has used its launch without a gesture: this one is the click's.
        cls.desktop.click(window.x + 800, window.y + 100)
        harness.wait_for(lambda: "mailto:clique@example.com" in cls.desktop.opened_addresses(),
                         message="the click on the page's mail button launched nothing")
        for name in ("blob", "data", "bridge"):
            cls.desktop.click(frame_x + 150, frame_y + 225)
            cls.reports.wait(name)
        # What the foreign documents' scripts would have sent has had time to arrive.
        time.sleep(2)

    @classmethod
    def _handed(cls, addresses):
        opened = cls.desktop.opened_addresses()
        return [a for a in addresses if a in opened]

    def test_no_application_is_launched_without_a_gesture(self):
        self.assertEqual(self.made["token"], self.ready["token"])
        self.assertEqual(self.unasked_before_clicks, [])
        self.assertEqual(self._handed(FRAME_UNASKED), [])

    def test_the_pages_own_window_open_launches_one_application_without_a_gesture_and_one_for_a_click(self):
        opened = self.desktop.opened_addresses()
        self.assertEqual((opened.count("mailto:pagina-1@example.com"), opened.count("mailto:pagina-2@example.com"),
                          opened.count("mailto:clique@example.com")), (1, 0, 1))

    def test_each_click_on_another_applications_link_launches_it_once(self):
        opened = self.desktop.opened_addresses()
        self.assertEqual((opened.count(FRAME_CLICKED_LINK), opened.count(FRAME_APP_LINK)), (1, 1))

    def test_the_frame_cannot_put_its_own_document_in_the_window(self):
        for name in ("blob", "data", "bridge"):
            with self.subTest(target=name):
                self.assertEqual(self.reports.wait(name),
                                 {"token": self.ready["token"], "scrollY": 700, "href": REMOTE + "/"})
        requests = [p for _m, p, _h in self.remote.requests + self.foreign.requests]
        self.assertNotIn("/from-foreign-document", requests)
        self.assertEqual([p for p in requests if p not in ("/", "/report", "/frame.html", "/updates/velto/latest.json")],
                         [])
        self.assertFalse([a for a in self.desktop.opened_addresses() if a.split(":")[0] in ("blob", "data", "ipc")])
        self.assertNotIn("navegando: about:blank", log_messages(self.desktop))


if __name__ == "__main__":
    unittest.main()
