// Theme and zoom before the first paint, so the page never flashes the wrong
// colours or jumps in size. A file of its own, not inline in index.html: the
// page's content security policy runs no inline script. The same rules live
// in src/lib.
(function () {
  var root = document.documentElement;
  var theme = null;
  var zoom = 1;
  try { theme = window.localStorage.getItem("zt.theme"); } catch (e) {}
  var dark = theme === "dark" ||
    (theme !== "light" && !!window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)").matches);
  root.setAttribute("data-theme", dark ? "dark" : "light");
  root.style.colorScheme = dark ? "dark" : "light";
  try {
    var raw = window.localStorage.getItem("zt.zoom");
    var levels = [0.8, 0.9, 1.1, 1.25, 1.5, 1.75, 2];
    if (raw !== null && /^\s*[0-9.]+\s*$/.test(raw) && levels.indexOf(Number(raw)) >= 0) zoom = Number(raw);
  } catch (e) {}
  root.setAttribute("data-zoom", String(zoom));
  if (zoom !== 1) root.style.zoom = String(zoom);
})();
