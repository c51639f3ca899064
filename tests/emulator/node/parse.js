// Parses a byte stream with xbee-api and prints each frame on one line as
// key=value fields (nested fields as a.b, buffers in hex), for a test to
// hold against its own decoding of the same bytes.
//
// node parse.js FILE API_MODE
'use strict';

const fs = require('fs');
const xbee_api = require('xbee-api');

const [file, mode] = process.argv.slice(2);
const api = new xbee_api.XBeeAPI({ api_mode: Number(mode), convert_adc: false });

function fields(prefix, object, out) {
  for (const [key, value] of Object.entries(object)) {
    if (Buffer.isBuffer(value)) {
      out.push(`${prefix}${key}=${value.toString('hex')}`);
    } else if (value !== null && typeof value === 'object') {
      fields(`${prefix}${key}.`, value, out);
    } else if (value !== undefined) {
      out.push(`${prefix}${key}=${value}`);
    }
  }
  return out;
}

api.on('frame_object', (frame) => console.log(fields('', frame, []).join(' ')));
api.on('error', (e) => {
  console.error(e.message);
  process.exitCode = 1;
});
api.parseRaw(fs.readFileSync(file));
