// What every client page shares: the view asked for in the query, the
// canvas filling the window, and the flag the driver waits for.
window.viewAsked = (() => {
  const q = new URLSearchParams(location.search);
  return {
    data: q.get('data'),
    yaw: Number(q.get('yaw')),
    pitch: Number(q.get('pitch')),
    hfov: Number(q.get('hfov')),
  };
})();
// The vertical field of view of a horizontal one in this window.
window.verticalFov = (hfov) =>
  2 * Math.atan(Math.tan(hfov * Math.PI / 360) * innerHeight / innerWidth) * 180 / Math.PI;
window.rendered = false;
window.failure = null;
addEventListener('error', (e) => { window.failure = String(e.message); });
