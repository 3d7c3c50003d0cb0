/*
 * Assembles a self-contained HTML viewer from three fixed pieces of text, with the title and the
 * scene set between them. In the browser the script first loads the six faces written into the
 * scene, uploads each to the texture of the same index and draws. If the scene also has tiles, it
 * then loads one pyramid level, rebuilds six faces from it and replaces the textures.
 * window.loaded turns true at the end, while an error that stops the script's loading step is left
 * in window.failure.
 */
#include "viewer_page.h"

namespace omniremap {

namespace {

// The page. Each pixel of the canvas looks along the pinhole ray of its
// centre (the view turned up by pitch, then right by yaw) and reads the cube
// face of that ray's major axis by the graphics APIs' face table, ahead +Z,
// right +X, up +Y. Drag to look around, the wheel or a pinch to zoom;
// ?yaw=&pitch=&hfov= in the address give the first view (degrees).
constexpr const char* kHead = R"PAGE(<!doctype html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>)PAGE";

// Ends in the middle of a statement: the scene becomes the right side of this const, so it must be
// a single JavaScript expression. The touch-action rule keeps the browser from taking a touch drag
// as scrolling, which would cut off the pointer events the script needs.
constexpr const char* kBody = R"PAGE(</title>
<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #000; }
canvas { display: block; width: 100%; height: 100%; touch-action: none; cursor: grab; }
#note { position: fixed; left: 8px; bottom: 6px; font: 12px sans-serif; color: #ccc; }</style>
</head><body><canvas id="view"></canvas><div id="note"></div>
<script>
"use strict";
const scene = )PAGE";

// One triangle, (-1,-1), (3,-1), (-1,3), covers the whole canvas. At yaw and pitch 0 the middle
// ray is (0,0,1), the centre of face 4; yaw 90 turns it to (1,0,0), face 0. pick spells out each
// index because WebGL 1 does not let a fragment shader index samplers by a variable. Clamped edges
// and filtering without mipmaps are what WebGL 1 needs for sizes that are not powers of two.
// Textures start as one black pixel, so they can be sampled before their pictures arrive. The flag
// drawn is true while a frame is awaited, so many events cost one draw.
constexpr const char* kScript = R"PAGE(;
window.loaded = false;
const canvas = document.getElementById('view');
const gl = canvas.getContext('webgl', { preserveDrawingBuffer: true, antialias: false });
const note = (text) => { document.getElementById('note').textContent = text; };
const query = new URLSearchParams(location.search);
const view = {
  yaw: Number(query.get('yaw') || 0), pitch: Number(query.get('pitch') || 0), hfov: Number(query.get('hfov') || 90),
};
if (!gl) note('This browser has no WebGL.');

const vertexText = 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }';
const fragmentText = `precision highp float;
uniform sampler2D face[6];
uniform vec2 size;
uniform vec3 turn; // tan(hfov / 2), yaw, pitch (radians)
vec4 pick(int f, vec2 st) {
  if (f == 0) return texture2D(face[0], st);
  if (f == 1) return texture2D(face[1], st);
  if (f == 2) return texture2D(face[2], st);
  if (f == 3) return texture2D(face[3], st);
  if (f == 4) return texture2D(face[4], st);
  return texture2D(face[5], st);
}
void main() {
  vec2 ndc = 2.0 * gl_FragCoord.xy / size - 1.0;
  vec3 r = vec3(ndc.x * turn.x, ndc.y * turn.x * size.y / size.x, 1.0);
  float cp = cos(turn.z), sp = sin(turn.z), cy = cos(turn.y), sy = sin(turn.y);
  r = vec3(r.x, r.y * cp + r.z * sp, -r.y * sp + r.z * cp);
  r = vec3(r.x * cy + r.z * sy, r.y, -r.x * sy + r.z * cy);
  vec3 a = abs(r);
  int f; vec2 sc; float ma;
  if (a.x >= a.y && a.x >= a.z) { ma = a.x; f = r.x > 0.0 ? 0 : 1; sc = vec2(r.x > 0.0 ? -r.z : r.z, -r.y); }
  else if (a.y >= a.z) { ma = a.y; f = r.y > 0.0 ? 2 : 3; sc = vec2(r.x, r.y > 0.0 ? r.z : -r.z); }
  else { ma = a.z; f = r.z > 0.0 ? 4 : 5; sc = vec2(r.z > 0.0 ? r.x : -r.x, -r.y); }
  gl_FragColor = vec4(pick(f, (sc / ma + 1.0) * 0.5).rgb, 1.0);
}`;

function shader(type, text) {
  const s = gl.createShader(type);
  gl.shaderSource(s, text);
  gl.compileShader(s);
  if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
  return s;
}
const program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER, vertexText));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER, fragmentText));
gl.linkProgram(program);
gl.useProgram(program);
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
gl.uniform1iv(gl.getUniformLocation(program, 'face'), [0, 1, 2, 3, 4, 5]);
const textures = [0, 1, 2, 3, 4, 5].map((i) => {
  const t = gl.createTexture();
  gl.activeTexture(gl.TEXTURE0 + i);
  gl.bindTexture(gl.TEXTURE_2D, t);
  for (const [k, v] of [[gl.TEXTURE_MIN_FILTER, gl.LINEAR], [gl.TEXTURE_MAG_FILTER, gl.LINEAR],
                        [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
    gl.texParameteri(gl.TEXTURE_2D, k, v);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 1, 1, 0, gl.RGB, gl.UNSIGNED_BYTE, new Uint8Array(3));
  return t;
});
function upload(i, picture) {
  gl.activeTexture(gl.TEXTURE0 + i);
  gl.bindTexture(gl.TEXTURE_2D, textures[i]);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, gl.RGB, gl.UNSIGNED_BYTE, picture);
}

let drawn = false;
function draw() {
  drawn = false;
  const w = Math.round(canvas.clientWidth * devicePixelRatio), h = Math.round(canvas.clientHeight * devicePixelRatio);
  if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
  gl.viewport(0, 0, w, h);
  const rad = Math.PI / 180;
  gl.uniform2f(gl.getUniformLocation(program, 'size'), w, h);
  gl.uniform3f(gl.getUniformLocation(program, 'turn'), Math.tan(view.hfov * rad / 2), view.yaw * rad, view.pitch * rad);
  gl.drawArrays(gl.TRIANGLES, 0, 3);
}
const redraw = () => { if (!drawn) { drawn = true; requestAnimationFrame(draw); } };
addEventListener('resize', redraw);

let drag = null;
canvas.addEventListener('pointerdown', (e) => { drag = { x: e.clientX, y: e.clientY }; canvas.setPointerCapture(e.pointerId); });
canvas.addEventListener('pointerup', () => { drag = null; });
canvas.addEventListener('pointermove', (e) => {
  if (!drag) return;
  // A pixel dragged turns the view by the angle a pixel spans at the middle.
  const perPixel = 2 * Math.atan(Math.tan(view.hfov * Math.PI / 360) / (canvas.clientWidth / 2)) * 180 / Math.PI / 2;
  view.yaw -= (e.clientX - drag.x) * perPixel;
  view.pitch = Math.max(-90, Math.min(90, view.pitch + (e.clientY - drag.y) * perPixel));
  drag = { x: e.clientX, y: e.clientY };
  redraw();
});
canvas.addEventListener('wheel', (e) => {
  e.preventDefault();
  view.hfov = Math.max(10, Math.min(150, view.hfov * Math.exp(e.deltaY * 0.001)));
  redraw();
}, { passive: false });

const image = (url) => new Promise((resolve, reject) => {
  const i = new Image();
  i.onload = () => resolve(i);
  i.onerror = () => reject(new Error('cannot load ' + url));
  i.src = url;
});

// A face of the pyramid: its tiles drawn into one canvas, turned back to
// the face table's way up.
async function tiled_face(level, face) {
  const c = document.createElement('canvas');
  c.width = c.height = level.size;
  const g = c.getContext('2d');
  const jobs = [];
  for (let row = 0; row < level.across; ++row)
    for (let col = 0; col < level.across; ++col)
      jobs.push(image(level.url(face.name, row, col)).then((t) => g.drawImage(t, col * level.tile, row * level.tile)));
  await Promise.all(jobs);
  if (!face.turns) return c;
  const back = document.createElement('canvas');
  back.width = back.height = level.size;
  const b = back.getContext('2d');
  b.translate(level.size / 2, level.size / 2);
  b.rotate(-face.turns * Math.PI / 2);
  b.drawImage(c, -level.size / 2, -level.size / 2);
  return back;
}

(async () => {
  const faces = await Promise.all(scene.faces.map(image));
  faces.forEach((f, i) => upload(i, f));
  draw();
  if (scene.tiles) {
    const most = Math.min(gl.getParameter(gl.MAX_TEXTURE_SIZE), 4096);
    const fits = scene.tiles.levels.filter((l) => l.size <= most);
    const level = fits[fits.length - 1];
    try {
      const made = await Promise.all(scene.tiles.faces.map((f) => tiled_face(level, f)));
      made.forEach((c, i) => upload(i, c));
      draw();
    } catch (error) {
      // From file:// the browser keeps the tiles from WebGL: the faces
      // written into the page stay.
      note('Showing the small faces written into this page: the tiles load when the page comes from a web server.');
    }
  }
  window.loaded = true;
})().catch((error) => { note(String(error)); window.failure = String(error); });
</script></body></html>
)PAGE";

}  // namespace

// The title is escaped here, but the scene is copied as it stands, so it must hold no closing
// script tag. preview_page.cpp writes the faces as base64, which has no '<', and turns that
// character into an escape in the directory and extension it quotes.
std::string viewer_page(const std::string& title, const std::string& scene)
{
    std::string page = kHead;
    // The title is a file name: only the characters HTML gives a meaning are
    // spelled out.
    for (char c : title) {
        // Each character is tested once and replacements are not scanned again, so the & they
        // begin with stays single: a<b&c becomes a&lt;b&amp;c. Quotes can stay as they are, since
        // the title is element text and not an attribute.
        if (c == '<') page += "&lt;";
        else if (c == '>') page += "&gt;";
        else if (c == '&') page += "&amp;";
        else page += c;
    }
    page += kBody;
    // The order of the scene's levels matters: the script takes the last one no larger than 4096
    // or the browser's texture limit, whichever is less. With 1024, 2048, 4096 and 8192 in rising
    // order and a limit of 16384 that is 4096.
    page += scene;
    // Must follow the scene directly, as it starts with the semicolon that ends the scene's
    // statement. Its drag step depends on the zoom: at 90 degrees across 1000 pixels, one pixel
    // turns the view by atan(1 / 500), about 0.11 degrees, and by less when zoomed in.
    page += kScript;
    return page;
}

}  // namespace omniremap
