// Evaluated by every liveness probe: makes the page signal again and gives its address.
(function () {
  try {
    if (window.__veltoSinal) {
      window.__veltoSinal();
    }
  } catch (e) {
    // The address below is still worth reporting.
  }
  return String(location.href);
})()
