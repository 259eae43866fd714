// A script for the top page that ticks every 10 ms and keeps the longest gap
// between two ticks in window.stallMonitor: how long the page's thread was
// held, whatever the driver's own delay.
export const startStallMonitor = `(() => {
  const monitor = { longest: 0, last: performance.now() };
  monitor.timer = setInterval(() => {
    const now = performance.now();
    monitor.longest = Math.max(monitor.longest, now - monitor.last);
    monitor.last = now;
  }, 10);
  window.stallMonitor = monitor;
  return true;
})()`;
