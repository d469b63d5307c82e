// The boolean peer of the benchmarks: Manifold (npm manifold-3d, WebAssembly, one thread) on two
// triangle meshes read from a binary file, timed from the arrays to the result's arrays.
//   node manifold_peer.mjs MESHES OP [RUNS]
// MESHES holds two meshes, each: uint32 vertex count, uint32 triangle count, float32 x y z per
// vertex, uint32 three indices per triangle (little-endian, counter-clockwise seen from outside).
// OP is '-', '+' or '*'. Prints one JSON line: the median milliseconds over RUNS runs (default 5,
// after one run not counted) of the whole (both solids built from the arrays, the operation, the
// result's arrays) and of its operation alone (after the solids are built), the result's volume
// and triangle count.
// The module is looked up in $MODELITH_BENCH_PEERS/node_modules (tools/bench_peers.sh installs it).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [file, op = '-', runsText = '5'] = process.argv.slice(2);
const peers = process.env.MODELITH_BENCH_PEERS || join(process.env.HOME || '/tmp', '.cache', 'modelith-bench-peers');
const { default: Module } = await import(pathToFileURL(join(peers, 'node_modules', 'manifold-3d', 'manifold.js')).href);
const wasm = await Module();
wasm.setup();
const { Manifold, Mesh } = wasm;

const bytes = readFileSync(file);
const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
let at = 0;
function readMesh() {
  const nv = view.getUint32(at, true), nt = view.getUint32(at + 4, true);
  at += 8;
  const vertProperties = new Float32Array(3 * nv), triVerts = new Uint32Array(3 * nt);
  for (let i = 0; i < 3 * nv; ++i, at += 4) vertProperties[i] = view.getFloat32(at, true);
  for (let i = 0; i < 3 * nt; ++i, at += 4) triVerts[i] = view.getUint32(at, true);
  return { vertProperties, triVerts };
}
const a = readMesh(), b = readMesh();

function once() {
  const start = process.hrtime.bigint();
  const ma = new Manifold(new Mesh({ numProp: 3, vertProperties: a.vertProperties, triVerts: a.triVerts }));
  const mb = new Manifold(new Mesh({ numProp: 3, vertProperties: b.vertProperties, triVerts: b.triVerts }));
  const built = process.hrtime.bigint();
  const r = op === '+' ? ma.add(mb) : op === '*' ? ma.intersect(mb) : ma.subtract(mb);
  const mesh = r.getMesh();
  const end = process.hrtime.bigint();
  const ms = Number(end - start) / 1e6, operationMs = Number(end - built) / 1e6;
  const result = { ms, operationMs, volume: r.volume(), triangles: mesh.triVerts.length / 3, status: r.status() };
  ma.delete();
  mb.delete();
  r.delete();
  return result;
}

once();
const runs = [];
for (let i = 0; i < Math.max(1, Number(runsText)); ++i) runs.push(once());
runs.sort((x, y) => x.ms - y.ms);
const median = runs[Math.floor(runs.length / 2)];
console.log(JSON.stringify(median));
