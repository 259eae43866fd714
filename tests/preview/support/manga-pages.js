// Runs in the page of the manga tests: draws small manga-like pages, reads
// pixels back and shows lettered items as the book page would.

/** A grey page with a white speech bubble holding black strokes, and a black mark outside it. */
export function drawBubblePage({ width = 500, height = 300, gap = false } = {}) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  context.fillStyle = '#808080';
  context.fillRect(0, 0, width, height);
  context.beginPath();
  context.ellipse(200, 150, 120, 80, 0, 0, Math.PI * 2);
  context.fillStyle = '#ffffff';
  context.fill();
  context.lineWidth = 3;
  context.strokeStyle = '#000000';
  if (gap) context.setLineDash([200, 40]);
  context.stroke();
  context.fillStyle = '#000000';
  // Two columns of "characters" in the bubble.
  for (const x of [186, 206]) for (let y = 122; y < 178; y += 14) context.fillRect(x, y, 9, 9);
  // A sound effect on the grey page.
  for (let x = 20; x < 70; x += 12) context.fillRect(x, 20, 8, 24);
  return canvas;
}

export function canvasBlob(canvas, type = 'image/png') {
  return new Promise((resolve) => canvas.toBlob(resolve, type));
}

export async function canvasURL(canvas, type = 'image/png') {
  return URL.createObjectURL(await canvasBlob(canvas, type));
}

/** The RGB of pixels of an image URL. */
export async function pixelsAt(url, points) {
  const image = new Image();
  image.src = url;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  return points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));
}

/** Shows a page item and bubble items the way the book page lays them out, at the image's size. */
export async function showLettered(items, width, height) {
  const stage = document.createElement('div');
  stage.style.cssText = `position:relative;width:${width}px;height:${height}px;margin:0`;
  for (const item of items) {
    if (item.kind === 'page') {
      const image = document.createElement('img');
      image.src = item.image;
      image.style.cssText = 'position:absolute;inset:0;width:100%;height:100%;display:block';
      stage.append(image);
      await image.decode();
    } else if (item.kind === 'bubble') {
      for (const line of item.lines) {
        const element = document.createElement('div');
        element.style.cssText = `position:absolute;left:${line.x * 100}%;top:${line.y * 100}%;transform:translateX(-50%);white-space:nowrap;text-align:center;font-family:"Comic Neue","Comic Sans MS",sans-serif;font-weight:700;font-size:${item.size * height}px;line-height:${item.lineHeight * height}px;color:${item.color}`;
        element.textContent = line.words.map((word) => word.text).join(item.lang === 'ja' || item.lang === 'zh' ? '' : ' ');
        stage.append(element);
      }
    }
  }
  document.body.replaceChildren(stage);
  return stage;
}
