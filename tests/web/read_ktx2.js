// Reads a KTX2 file with ktx-parse and prints every field it gives, as
// JSON, with a checksum of each level's bytes (the sum of its bytes).
'use strict';
const fs = require('fs');
const { read } = require('ktx-parse');

const container = read(new Uint8Array(fs.readFileSync(process.argv[2])));
const dfd = container.dataFormatDescriptor[0];
const keyValue = {};
for (const [key, value] of Object.entries(container.keyValue))
  keyValue[key] = typeof value === 'string' ? value : Buffer.from(value).toString('latin1');
console.log(JSON.stringify({
  vkFormat: container.vkFormat,
  typeSize: container.typeSize,
  pixelWidth: container.pixelWidth,
  pixelHeight: container.pixelHeight,
  pixelDepth: container.pixelDepth,
  layerCount: container.layerCount,
  faceCount: container.faceCount,
  supercompressionScheme: container.supercompressionScheme,
  levels: container.levels.map((l) => ({
    byteLength: l.levelData.byteLength,
    uncompressedByteLength: l.uncompressedByteLength,
    sum: l.levelData.reduce((a, b) => (a + b) >>> 0, 0),
  })),
  dfd: {
    vendorId: dfd.vendorId, descriptorType: dfd.descriptorType, versionNumber: dfd.versionNumber,
    colorModel: dfd.colorModel, colorPrimaries: dfd.colorPrimaries, transferFunction: dfd.transferFunction,
    flags: dfd.flags, texelBlockDimension: dfd.texelBlockDimension, bytesPlane: dfd.bytesPlane,
    samples: dfd.samples.map((s) => [s.bitOffset, s.bitLength, s.channelType, s.sampleLower >>> 0, s.sampleUpper >>> 0]),
  },
  keyValue,
}));
