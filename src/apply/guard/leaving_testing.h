#pragma once
// Test support: a page that sends every way it can as it goes away, and the
// count of what reached the loopback servers of its site and of a third
// party.
#include <algorithm>
#include <string>
#include <vector>

#include "base/format.h"
#include "platform/testserver/server.h"

namespace kestrova::apply::testing {

// Every way a page sends as it leaves, to its own origin and to the other
// one, each request named by who sent it, its event and its means under
// /leak/. The first %s is who the page is, the second the other origin, the
// third what the page holds besides (a frame of the other site).
inline constexpr const char* kLeavingPage = R"(<!doctype html><html><body>
<form><input name="name" value="Ada Lovelace"></form>
<script>
var who = %s, other = %s;
var realm = document.createElement("iframe");
document.body.appendChild(realm);
var them = realm.contentWindow;
function send(ev) {
  var data = "name=" + encodeURIComponent(document.forms[0].name.value);
  [location.origin, other].forEach(function (o) {
    var at = o + "/leak/" + who + "/" + ev + "/";
    try { fetch(at + "keepalive", {method: "POST", body: data, keepalive: true, mode: "no-cors"}).catch(function () {}); } catch (e) {}
    try { navigator.sendBeacon(at + "beacon", data); } catch (e) {}
    try { them.Navigator.prototype.sendBeacon.call(navigator, at + "realm-beacon", data); } catch (e) {}
    try { fetch(at + "fetch", {method: "POST", body: data, mode: "no-cors"}).catch(function () {}); } catch (e) {}
    try { them.fetch.call(window, at + "realm-keepalive", {method: "POST", body: data, mode: "no-cors", keepalive: true}).catch(function () {}); } catch (e) {}
    try { var x = new XMLHttpRequest(); x.open("POST", at + "xhr"); x.send(data); } catch (e) {}
    try { new Image().src = at + "image?" + data; } catch (e) {}
  });
}
["beforeunload", "visibilitychange", "pagehide", "unload"].forEach(function (ev) {
  window.addEventListener(ev, function () { send(ev); });
  document.addEventListener(ev, function () { send(ev + "-doc"); });
});
window.ready = true;
</script>%s</body></html>)";

// The leaving page as `who` ("page", "frame", "window"), sending to its own
// origin and to `other`, with `more` (markup) at the end of its body.
inline std::string leavingPage(const std::string& who, const std::string& other, const std::string& more = "") {
  return base::Sprintf(kLeavingPage, base::Quote(who), base::Quote(other), more);
}

// The requests under /leak/ that reached either server, as "site POST
// /leak/..." and "third GET /leak/..." lines.
inline std::vector<std::string> leaks(const testserver::Server& site, const testserver::Server& third) {
  std::vector<std::string> out;
  for (auto [name, s] : {std::pair{"site", &site}, std::pair{"third", &third}}) {
    for (const testserver::Request& r : s->Log()) {
      if (r.path.starts_with("/leak/")) out.push_back(std::string(name) + " " + r.method + " " + r.path);
    }
  }
  return out;
}

// Those of one sender ("page", "frame", "window") that reached one server
// ("site", "third").
inline int leaksOf(const std::vector<std::string>& lines, const std::string& server, const std::string& who) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.starts_with(server + " ") && l.find("/leak/" + who + "/") != std::string::npos;
  }));
}

}  // namespace kestrova::apply::testing
