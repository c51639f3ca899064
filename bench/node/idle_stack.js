// A coordinator stack idle on xbee-sim-pty: it reads the radio's settings,
// asks for explicit frames (AO 3) and permits joining by ZDO broadcast, as a
// stack's start-up ends, then holds the port open and reads whatever comes.
// Over the idle part (from 2 s after the last answer), the emulator's own processor time from its
// /proc/PID/sched (se.sum_exec_runtime) against the wall time. The port is
// set to 9600 8N1 raw beforehand.
//
//   node idle_stack.js PORT PID SECONDS     prints "emulator-idle PERCENT"
'use strict';
const fs = require('fs');
const tty = require('tty');
const xbee_api = require('xbee-api');
const C = xbee_api.constants;

const [port, pid, seconds] = [process.argv[2], process.argv[3], Number(process.argv[4] || 10)];
const xbee = new xbee_api.XBeeAPI({ api_mode: 1 });

const fd = fs.openSync(port, fs.constants.O_RDWR | fs.constants.O_NOCTTY);
const input = new tty.ReadStream(fd);
input.on('data', (chunk) => xbee.parseRaw(chunk));
input.on('error', () => {});
xbee.on('error', () => {});

let waiting = null;
xbee.on('frame_object', (frame) => {
  if (waiting && frame.id === waiting.id && frame.type === waiting.type) {
    const done = waiting.done;
    waiting = null;
    done();
  }
});

function ask(frame, answer) {
  return new Promise((resolve, reject) => {
    const bytes = xbee.buildFrame(frame);
    const timer = setTimeout(() => reject(new Error(`no answer to frame type ${frame.type}`)), 6000);
    waiting = { type: answer, id: bytes[4], done: () => { clearTimeout(timer); resolve(); } };
    fs.writeSync(fd, bytes);
  });
}

// Milliseconds the process has run on a processor.
function runtime_ms() {
  const line = fs.readFileSync(`/proc/${pid}/sched`, 'ascii').split('\n')
    .find((l) => l.startsWith('se.sum_exec_runtime'));
  return Number(line.split(':')[1]);
}

async function main() {
  for (const command of ['SH', 'SL', 'OP', 'CH', 'NJ', 'AI']) {
    await ask({ type: C.FRAME_TYPE.AT_COMMAND, command, commandParameter: [] },
              C.FRAME_TYPE.AT_COMMAND_RESPONSE);
  }
  await ask({ type: C.FRAME_TYPE.AT_COMMAND, command: 'AO', commandParameter: [3] },
            C.FRAME_TYPE.AT_COMMAND_RESPONSE);
  await ask({ type: C.FRAME_TYPE.EXPLICIT_ADDRESSING_ZIGBEE_COMMAND_FRAME,
              destination64: '000000000000fffc', destination16: 'fffc', sourceEndpoint: 0,
              destinationEndpoint: 0, clusterId: 0x0036, profileId: 0, data: [0x01, 0x3c, 0x00] },
            C.FRAME_TYPE.ZIGBEE_TRANSMIT_STATUS);
  // The start-up's last answers and the emulator's looks at a new client pass.
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const cpu0 = runtime_ms();
  const wall0 = process.hrtime.bigint();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const cpu = runtime_ms() - cpu0;
  const wall = Number(process.hrtime.bigint() - wall0) / 1e6;
  console.log(`emulator-idle ${(100 * cpu / wall).toFixed(4)}`);
  input.destroy();
  process.exit(0);
}

main().catch((e) => {
  console.error(`idle_stack: ${e.message}`);
  process.exit(1);
});
