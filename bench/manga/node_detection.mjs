// Detection as ort_node_detect_bench.mjs and ort_node_page_bench.mjs do it in
// plain JavaScript: the page resampled and normalised to the detector's map,
// and the map's text regions found and joined (components, boxes, joining).
// W and H are the page's width and height.

/** The side of the detector's map for a scaled page side: a multiple of 32. */
export function mapSide(scaled) {
  return 32 * Math.max(1, Math.round(scaled * 0.03125));
}

/** The detector input "x" [1, 3, hn, wn] of a grey page. */
export function detectorInput(page, W, H, wn, hn) {
  const sx = W / wn, sy = H / hn;
  const n = Math.min(4, Math.max(1, Math.ceil(Math.max(sx, sy))));
  const plane = wn * hn;
  const out = new Float32Array(plane * 3);
  const mean = [0.406, 0.456, 0.485], std = [0.225, 0.224, 0.229];
  for (let oy = 0; oy < hn; oy++) {
    for (let ox = 0; ox < wn; ox++) {
      let sum = 0;
      for (let i = 0; i < n; i++) {
        const yy = Math.min(Math.max(((i + 0.5) / n + oy) * sy - 0.5, 0), H - 1);
        const y0 = Math.floor(yy), y1 = Math.min(y0 + 1, H - 1), fy = yy - y0;
        for (let j = 0; j < n; j++) {
          const xx = Math.min(Math.max(((j + 0.5) / n + ox) * sx - 0.5, 0), W - 1);
          const x0 = Math.floor(xx), x1 = Math.min(x0 + 1, W - 1), fx = xx - x0;
          const top = page[y0 * W + x0] * (1 - fx) + page[y0 * W + x1] * fx;
          const bottom = page[y1 * W + x0] * (1 - fx) + page[y1 * W + x1] * fx;
          sum += (top * (1 - fy) + bottom * fy) / 255;
        }
      }
      const v = sum / (n * n);
      const k = oy * wn + ox;
      for (let c = 0; c < 3; c++) out[c * plane + k] = (v - mean[c]) / std[c];
    }
  }
  return out;
}

/** The number of joined text regions of a probability map. */
export function group(map, W, H, wn, hn) {
  const visited = new Uint8Array(wn * hn);
  const boxes = [];
  const stack = [];
  const steps = [[-1, 0], [1, 0], [0, -1], [0, 1], [-1, -1], [1, -1], [-1, 1], [1, 1]];
  for (let start = 0; start < wn * hn; start++) {
    if (visited[start] || !(map[start] > 0.3)) continue;
    let minC = start % wn, maxC = minC, minR = Math.floor(start / wn), maxR = minR, count = 0, sum = 0;
    visited[start] = 1;
    stack.push(start);
    while (stack.length) {
      const k = stack.pop();
      const c = k % wn, r = (k - c) / wn;
      minC = Math.min(minC, c); maxC = Math.max(maxC, c); minR = Math.min(minR, r); maxR = Math.max(maxR, r);
      sum += map[k]; count++;
      for (const [dc, dr] of steps) {
        const nc = c + dc, nr = r + dr;
        if (nc < 0 || nr < 0 || nc >= wn || nr >= hn) continue;
        const next = nr * wn + nc;
        if (visited[next] || !(map[next] > 0.3)) continue;
        visited[next] = 1;
        stack.push(next);
      }
    }
    const bw = maxC - minC + 1, bh = maxR - minR + 1;
    if (Math.min(bw, bh) < 3 || sum / count < 0.6) continue;
    const d = (bw * bh * 1.6) / ((bw + bh) * 2);
    const sx = W / wn, sy = H / hn;
    boxes.push([Math.max(0, (minC - d) * sx), Math.max(0, (minR - d) * sy),
      Math.min(W, (maxC + 1 + d) * sx), Math.min(H, (maxR + 1 + d) * sy)]);
  }
  const parent = boxes.map((_, i) => i);
  const root = (k) => { while (parent[k] !== k) { parent[k] = parent[parent[k]]; k = parent[k]; } return k; };
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const a = boxes[i], b = boxes[j];
      const sa = Math.min(a[2] - a[0], a[3] - a[1]), sb = Math.min(b[2] - b[0], b[3] - b[1]);
      const la = Math.max(a[2] - a[0], a[3] - a[1]), lb = Math.max(b[2] - b[0], b[3] - b[1]);
      const S = Math.max(sa, sb), m = Math.min(sa, sb), L = Math.min(la, lb);
      const gx = Math.max(0, Math.max(a[0], b[0]) - Math.min(a[2], b[2]));
      const gy = Math.max(0, Math.max(a[1], b[1]) - Math.min(a[3], b[3]));
      let join;
      if (S * 0.9 > L) join = gx <= 0.4 * S && gy <= 0.4 * S;
      else if (S > 1.8 * m) join = false;
      else join = (gx <= 0.8 * m && gy <= 0.3 * m) || (gy <= 0.8 * m && gx <= 0.3 * m);
      if (join) parent[root(i)] = root(j);
    }
  }
  return new Set(boxes.map((_, k) => root(k))).size;
}
