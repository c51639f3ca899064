// xbee-api, a client library written elsewhere, drives xbee-sim-pty over its
// pseudo-terminal: a local AT command, explicit addressing with AO=1, ZDO
// answers, API mode 2 both ways, and WR surviving a reopen and a new run.
//
// node client.js XBEE_SIM_PTY WORK_FOLDER
'use strict';

const { spawn, execFileSync } = require('child_process');
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const tty = require('tty');
const xbee_api = require('xbee-api');

const C = xbee_api.constants;
const [simPty, work] = process.argv.slice(2);
const state = path.join(work, 'radios.state');
const limit_ms = 3000;

function startSim(stateFile) {
  const sim = spawn(simPty, ['--state', stateFile], { stdio: ['pipe', 'pipe', 'pipe'] });
  sim.stderrText = '';
  sim.stderr.on('data', (d) => { sim.stderrText += d; });
  return new Promise((resolve, reject) => {
    sim.stdout.once('data', (d) => resolve({ sim, pty: d.toString().trim() }));
    sim.once('exit', (code) => reject(new Error(`xbee-sim-pty ended with ${code}: ${sim.stderrText}`)));
  });
}

// The pseudo-terminal opened as a serial port at 9600 baud 8N1, raw.
class Radio {
  constructor(pty, apiMode) {
    execFileSync('stty', ['-F', pty, '9600', 'raw', '-echo']);
    this.fd = fs.openSync(pty, fs.constants.O_RDWR | fs.constants.O_NOCTTY);
    this.input = new tty.ReadStream(this.fd);
    this.frames = [];
    this.raw = [];
    this.waiting = null;
    this.mode(apiMode);
    this.input.on('data', (bytes) => {
      this.raw.push(bytes);
      this.api.parseRaw(bytes);
    });
  }

  mode(apiMode) {
    this.api = new xbee_api.XBeeAPI({ api_mode: apiMode });
    this.api.on('frame_object', (frame) => {
      this.frames.push(frame);
      if (this.waiting) this.waiting();
    });
    this.api.on('error', (e) => { throw e; });
  }

  send(frame) {
    this.sent = this.api.buildFrame(frame);
    fs.writeSync(this.fd, this.sent);
  }

  // The first frame (received since the last call) that `match` accepts.
  next(match, what) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${what} within ${limit_ms} ms`)), limit_ms);
      const look = () => {
        const i = this.frames.findIndex(match);
        if (i >= 0) {
          clearTimeout(timer);
          this.waiting = null;
          resolve(this.frames.splice(0, i + 1)[i]);
        }
      };
      this.waiting = look;
      look();
    });
  }

  async at(command, parameter = []) {
    const id = this.api.nextFrameId();
    this.send({ type: C.FRAME_TYPE.AT_COMMAND, id, command, commandParameter: parameter });
    const answer = await this.next((f) => f.type === C.FRAME_TYPE.AT_COMMAND_RESPONSE && f.id === id,
                                   `answer to ${command}`);
    assert.strictEqual(answer.commandStatus, 0, `${command} status`);
    return answer.commandData;
  }

  close() {
    this.input.destroy();
    fs.closeSync(this.fd);
  }
}

const router64 = '0013a20040522baa';
const router16 = '7d84';

async function explicitFrame(radio, frame, cluster) {
  const id = radio.api.nextFrameId();
  radio.send(Object.assign({ type: C.FRAME_TYPE.EXPLICIT_ADDRESSING_ZIGBEE_COMMAND_FRAME, id,
                             destination64: router64, destination16: router16 }, frame));
  const status = await radio.next((f) => f.type === C.FRAME_TYPE.ZIGBEE_TRANSMIT_STATUS && f.id === id,
                                  'transmit status');
  assert.strictEqual(status.deliveryStatus, 0, 'delivered');
  return radio.next((f) => f.type === C.FRAME_TYPE.ZIGBEE_EXPLICIT_RX && f.clusterId === cluster,
                    `0x91 on cluster ${cluster}`);
}

async function main() {
  let { sim, pty } = await startSim(state);
  let radio = new Radio(pty, 1);

  // A local AT command: the radio's role and name.
  assert.deepStrictEqual([...await radio.at('CE')], [1]);
  assert.strictEqual((await radio.at('NI')).toString(), 'SIM-COORDINATOR');
  console.log('local AT command: ok');

  // Explicit addressing with AO=1: the echo comes back as 0x91 on the same cluster.
  await radio.at('AO', [1]);
  const echo = await explicitFrame(radio, { sourceEndpoint: 0xE8, destinationEndpoint: 0xE8,
                                            clusterId: 0x0011, profileId: 0xC105, data: 'ping' },
                                   '0011');
  assert.strictEqual(echo.remote64, router64);
  assert.strictEqual(echo.profileId, 'c105');
  assert.strictEqual(echo.data.toString(), 'ping');
  console.log('explicit addressing, AO=1: ok');

  // ZDO: the router's node descriptor and its neighbour table.
  const descriptor = await explicitFrame(radio, { sourceEndpoint: 0, destinationEndpoint: 0,
                                                  clusterId: 0x0002, profileId: 0,
                                                  data: [0x42, 0x84, 0x7D] }, '8002');
  assert.deepStrictEqual([...descriptor.data.slice(0, 4)], [0x42, 0x00, 0x84, 0x7D]);
  assert.strictEqual(descriptor.data[4] & 0x07, 1, 'logical type: router');
  const lqi = await explicitFrame(radio, { sourceEndpoint: 0, destinationEndpoint: 0,
                                           clusterId: 0x0031, profileId: 0, data: [0x43, 0x00] },
                                  '8031');
  assert.deepStrictEqual([...lqi.data.slice(0, 5)], [0x43, 0x00, 0x01, 0x00, 0x01]);
  assert.deepStrictEqual([...lqi.data.slice(5 + 16, 5 + 18)], [0x00, 0x00], 'the coordinator first');
  console.log('ZDO node descriptor and Mgmt LQI: ok');

  // API mode 2 both ways: SH holds 0x13 and the frame ID 0x11 needs escaping too.
  await radio.at('NI', [...Buffer.from('NODE-TEST')]);
  await radio.at('AP', [2]);
  radio.mode(2);
  radio.raw = [];
  xbee_api._frame_builder.frameId = 0x10; // the next ID is 0x11
  assert.deepStrictEqual([...await radio.at('SH')], [0x00, 0x13, 0xA2, 0x00]);
  assert.ok(radio.sent.includes(Buffer.from([0x7D, 0x31])), 'the library escaped the ID 0x11');
  assert.ok(Buffer.concat(radio.raw).includes(Buffer.from([0x7D, 0x33])), 'the radio escaped 0x13');
  await radio.at('WR');
  assert.ok(fs.readFileSync(state, 'ascii').includes('NI NODE-TEST'), 'WR wrote the state file');
  console.log('API mode 2 both ways: ok');

  // Close and open again: the written settings are there, in API mode 2.
  radio.close();
  radio = new Radio(pty, 2);
  await radio.next((f) => f.type === C.FRAME_TYPE.MODEM_STATUS && f.modemStatus === 6,
                   'coordinator started');
  assert.strictEqual((await radio.at('NI')).toString(), 'NODE-TEST');
  assert.deepStrictEqual([...await radio.at('AO')], [1]);
  console.log('WR survives a reopen: ok');
  radio.close();
  sim.stdin.end();
  await new Promise((resolve) => sim.once('exit', resolve));

  // A new run starts from the state file.
  ({ sim, pty } = await startSim(state));
  radio = new Radio(pty, 2);
  assert.strictEqual((await radio.at('NI')).toString(), 'NODE-TEST');
  radio.close();
  sim.stdin.end();
  console.log('a new run starts from the saved settings: ok');
}

main().then(() => process.exit(0), (e) => {
  console.error(`FAILED: ${e.stack || e}`);
  process.exit(1);
});
