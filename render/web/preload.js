// Runs before the page's own scripts in every page of the client. The school's
// web application keeps its own preload script; this one marks the page so
// the sample page (and its tests) can tell it ran.
(function () {
  if (window.zumovaPreload) return;
  window.zumovaPreload = { loadedAt: Date.now() };
})();
