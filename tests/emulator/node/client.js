// xbee-api, a client library written elsewhere, drives xbee-sim-pty over its
// pseudo-terminal as a ZigBee coordinator stack starts up: a probe that sets
// the API mode, the network settings read, a network formed on a chosen
// channel, joining permitted by ZDO broadcast, each node's announce and
// interview, unicast and broadcast data with the router's echo, the radio's
// own routing table, a reopen that is no power cycle, and a new run that
// starts from what WR wrote. At 9600 and 57600 baud, in API modes 1 and 2;
// then --power-cycle-on-open; then, with --zcl-devices, a home-automation
// coordinator's start-up: an energy scan, an install code registered, the
// interview of a smart plug and a temperature sensor and their clusters.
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
const T = C.FRAME_TYPE;
const [simPty, work] = process.argv.slice(2);
// An end device's answers wait for its poll; a rejoin takes 1.5 s.
const limit_ms = 5000;

function startSim(stateFile, options) {
  const sim = spawn(simPty, ['--state', stateFile, ...options], { stdio: ['pipe', 'pipe', 'pipe'] });
  sim.stderrText = '';
  sim.stderr.on('data', (d) => { sim.stderrText += d; });
  return new Promise((resolve, reject) => {
    sim.stdout.once('data', (d) => resolve({ sim, pty: d.toString().trim() }));
    sim.once('exit', (code) => reject(new Error(`xbee-sim-pty ended with ${code}: ${sim.stderrText}`)));
  });
}

async function stopSim(sim) {
  sim.stdin.end();
  await new Promise((resolve) => sim.once('exit', resolve));
}

// The pseudo-terminal opened as a serial port, 8N1, raw.
class Radio {
  constructor(pty, apiMode, baud) {
    execFileSync('stty', ['-F', pty, String(baud), 'raw', '-echo']);
    this.fd = fs.openSync(pty, fs.constants.O_RDWR | fs.constants.O_NOCTTY);
    this.input = new tty.ReadStream(this.fd);
    this.frames = [];
    this.log = []; // every frame since the open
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
      this.log.push(frame);
      if (this.waiting) this.waiting();
    });
    this.api.on('error', (e) => { throw e; });
    // Frames the library does not parse: the 0xA4 of a key registration.
    this.api.on('frame_raw', (raw) => {
      if (raw[3] === 0xa4) {
        const frame = { type: 0xa4, id: raw[4], status: raw[5] };
        this.frames.push(frame);
        this.log.push(frame);
        if (this.waiting) this.waiting();
      }
    });
  }

  // A frame the library cannot build (API mode 1).
  sendRaw(data) {
    const sum = data.reduce((a, b) => a + b, 0);
    this.sent = Buffer.from([0x7e, data.length >> 8, data.length & 0xff, ...data, 0xff - (sum & 0xff)]);
    fs.writeSync(this.fd, this.sent);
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
    this.send({ type: T.AT_COMMAND, id, command, commandParameter: parameter });
    const answer = await this.next((f) => f.type === T.AT_COMMAND_RESPONSE && f.id === id,
                                   `answer to ${command}`);
    assert.strictEqual(answer.commandStatus, 0, `${command} status`);
    return answer.commandData;
  }

  async remote(node, command, parameter = []) {
    const id = this.api.nextFrameId();
    this.send({ type: T.REMOTE_AT_COMMAND_REQUEST, id, destination64: node.ieee,
                destination16: node.nwk, command, commandParameter: parameter });
    const answer = await this.next((f) => f.type === T.REMOTE_COMMAND_RESPONSE && f.id === id,
                                   `answer to ${command} from ${node.ieee}`);
    assert.strictEqual(answer.commandStatus, 0, `${command} status from ${node.ieee}`);
    return answer.commandData;
  }

  // A 0x10 or 0x11 and its transmit status.
  async transmit(frame, what) {
    const id = this.api.nextFrameId();
    this.send(Object.assign({ id }, frame));
    return this.next((f) => f.type === T.ZIGBEE_TRANSMIT_STATUS && f.id === id, `status of ${what}`);
  }

  close() {
    this.input.destroy();
    fs.closeSync(this.fd);
  }
}

const router = { ieee: '0013a20040522baa', nwk: '7d84', capability: 0x8e, rxOptions: 0x02 };
const endDevice = { ieee: '0013a2004062f1e3', nwk: '3e21', capability: 0x80, rxOptions: 0x42 };
const chosenPan = [0x00, 0x00, 0x00, 0x00, 0x20, 0x26, 0x12, 0x25];
const trustCentreLinkKey = [...Buffer.from('ZigBeeAlliance09')];
const networkKey = [0x01, 0x03, 0x05, 0x07, 0x09, 0x0b, 0x0d, 0x0f,
                    0x00, 0x02, 0x04, 0x06, 0x08, 0x0a, 0x0c, 0x0d];

const le16 = (hex) => [parseInt(hex.slice(2, 4), 16), parseInt(hex.slice(0, 2), 16)];
const le64 = (hex) => [...Buffer.from(hex, 'hex')].reverse();
let zdoSequence = 0;

function zdoFrame(destination64, destination16, cluster, payload) {
  return { type: T.EXPLICIT_ADDRESSING_ZIGBEE_COMMAND_FRAME, destination64, destination16,
           sourceEndpoint: 0, destinationEndpoint: 0, clusterId: cluster, profileId: 0,
           data: [++zdoSequence & 0xff, ...payload] };
}

// A unicast ZDO request and its answer on cluster | 0x8000, status checked.
async function zdo(radio, node, cluster, payload) {
  const frame = zdoFrame(node.ieee, node.nwk, cluster, payload);
  const status = await radio.transmit(frame, `ZDO 0x${cluster.toString(16)}`);
  assert.strictEqual(status.deliveryStatus, 0, `ZDO 0x${cluster.toString(16)} delivered`);
  const answerCluster = (cluster | 0x8000).toString(16).padStart(4, '0');
  const answer = await radio.next((f) => f.type === T.ZIGBEE_EXPLICIT_RX &&
                                         f.clusterId === answerCluster && f.data[0] === frame.data[0],
                                  `ZDO answer 0x${answerCluster} from ${node.ieee}`);
  assert.strictEqual(answer.remote64, node.ieee, 'answered by the node asked');
  assert.strictEqual(answer.data[1], 0, `ZDO 0x${answerCluster} status`);
  return answer;
}

function checkAnnounce(frame, node) {
  assert.strictEqual(frame.remote64, node.ieee, 'announce from the joining node');
  assert.deepStrictEqual([frame.sourceEndpoint, frame.destinationEndpoint, frame.profileId],
                         ['00', '00', '0000']);
  assert.strictEqual(frame.receiveOptions, node.rxOptions, 'received as a broadcast');
  assert.deepStrictEqual([...frame.data.slice(1)],
                         [...le16(node.nwk), ...le64(node.ieee), node.capability]);
}

async function announces(radio, nodes) {
  for (const node of nodes) {
    checkAnnounce(await radio.next((f) => f.type === T.ZIGBEE_EXPLICIT_RX && f.clusterId === '0013' &&
                                         f.remote64 === node.ieee, `Device_annce of ${node.ieee}`),
                  node);
  }
}

// Node descriptor, active endpoints, the simple descriptor of each.
async function interview(radio, node, logicalType) {
  const descriptor = await zdo(radio, node, 0x0002, le16(node.nwk));
  assert.strictEqual(descriptor.data[4] & 0x07, logicalType, `logical type of ${node.ieee}`);
  assert.strictEqual(descriptor.data[6], node.capability, `capabilities of ${node.ieee}`);
  const active = await zdo(radio, node, 0x0005, le16(node.nwk));
  const endpoints = [...active.data.slice(5, 5 + active.data[4])];
  assert.deepStrictEqual(endpoints, [0xe6, 0xe8]);
  for (const endpoint of endpoints) {
    const simple = await zdo(radio, node, 0x0004, [...le16(node.nwk), endpoint]);
    assert.deepStrictEqual([...simple.data.slice(2, 4)], le16(node.nwk), 'NWKAddrOfInterest');
    assert.strictEqual(simple.data.length, 5 + simple.data[4], 'length of the descriptor');
    assert.strictEqual(simple.data[5], endpoint);
    assert.deepStrictEqual([...simple.data.slice(6, 8)], [0x05, 0xc1], 'Digi profile');
  }
  const inactive = await radio.transmit(zdoFrame(node.ieee, node.nwk, 0x0004,
                                                 [...le16(node.nwk), 0x01]), 'Simple_Desc_req');
  assert.strictEqual(inactive.deliveryStatus, 0);
  const notActive = await radio.next((f) => f.type === T.ZIGBEE_EXPLICIT_RX && f.clusterId === '8004',
                                     'Simple_Desc_rsp of an inactive endpoint');
  assert.deepStrictEqual([...notActive.data.slice(1)], [0x83, ...le16(node.nwk), 0x00]);
}

// CE 1: coordinator; SM not 0: end device; otherwise a router.
function role(ce, sm) {
  if (ce[0] === 1) return 'coordinator';
  return sm[0] !== 0 ? 'end device' : 'router';
}

async function dataAndEcho(radio, destination64, destination16, reached, text) {
  const status = await radio.transmit({ type: T.ZIGBEE_TRANSMIT_REQUEST, destination64,
                                        destination16, data: text }, text);
  assert.strictEqual(status.deliveryStatus, 0, `${text} delivered`);
  assert.strictEqual(status.remote16, reached, `${text}: 16-bit address in the status`);
  const echo = await radio.next((f) => f.type === T.ZIGBEE_EXPLICIT_RX && f.clusterId === '0011' &&
                                       f.data.toString() === text, `echo of ${text}`);
  assert.strictEqual(echo.remote64, router.ieee);
}

async function stackStartUp(baud, mode) {
  const state = path.join(work, `radios-${baud}-${mode}.state`);
  const startMode = 3 - mode;
  let { sim, pty } = await startSim(state, ['--radio-baud', String(baud), '--radio-api', String(startMode)]);

  // The probe: the radio's power-up frames wait for the first open; the
  // stack sets the API mode it wants and closes the port.
  let radio = new Radio(pty, startMode, baud);
  await radio.next((f) => f.type === T.MODEM_STATUS && f.modemStatus === 6, 'coordinator started');
  await radio.at('AP', [mode]); // answered in the old mode
  radio.mode(mode);
  assert.deepStrictEqual([...await radio.at('AP')], [mode]);
  radio.close();

  // The connection: the radio is as the probe left it.
  radio = new Radio(pty, mode, baud);
  const settings = {};
  if (mode === 2) {
    radio.raw = [];
    xbee_api._frame_builder.frameId = 0x10; // the next ID is 0x11
  }
  for (const command of ['SH', 'SL', 'MY', 'OP', 'OI', 'CH', 'ID', 'ZS', 'SC', 'EE', 'EO', 'NJ',
                         'AI', 'CE', 'AO', 'VR', 'HV', 'NP']) {
    settings[command] = [...await radio.at(command)];
    if (mode === 2 && command === 'SH') {
      assert.ok(radio.sent.includes(Buffer.from([0x7d, 0x31])), 'the library escaped the ID 0x11');
      assert.ok(Buffer.concat(radio.raw).includes(Buffer.from([0x7d, 0x33])), 'the radio escaped 0x13');
    }
  }
  assert.deepStrictEqual(settings.SH, [0x00, 0x13, 0xa2, 0x00]);
  assert.deepStrictEqual([settings.CE, settings.AI, settings.MY], [[1], [0], [0, 0]]);
  assert.deepStrictEqual(settings.CH, [0x14]);
  assert.ok(!radio.log.some((f) => f.type === T.MODEM_STATUS), 'a reopen is no power-up');
  const own = { ieee: Buffer.from([...settings.SH, ...settings.SL]).toString('hex'), nwk: 'fffe' };

  // Forming on channel 15 (SC 0x0010) with the stack's settings.
  await radio.at('AO', [3]);
  radio.log = [];
  for (const [command, value] of [['ID', chosenPan], ['ZS', [2]], ['SC', [0x00, 0x10]], ['EE', [1]],
                                  ['EO', [2]], ['NK', networkKey], ['KY', trustCentreLinkKey],
                                  ['NJ', [0]]]) {
    await radio.at(command, value);
  }
  await radio.at('WR');
  await radio.next((f) => f.type === T.MODEM_STATUS && f.modemStatus === 6, 'coordinator started');
  assert.deepStrictEqual(radio.log.filter((f) => f.type === T.MODEM_STATUS).map((f) => f.modemStatus),
                         [3, 6], 'one leave, one new network');
  assert.deepStrictEqual([...await radio.at('CH')], [0x0f]);
  assert.deepStrictEqual([...await radio.at('OP')], chosenPan);
  assert.notDeepStrictEqual([...await radio.at('OI')], settings.OI, 'a new network, a new OI');
  console.log(`${baud} baud, API mode ${mode}: probe, settings, formation: ok`);

  // NJ 0 kept the nodes out; joining permitted by broadcast to the routers
  // and the coordinator, which nobody answers, lets them in.
  radio.log = [];
  const permit = await radio.transmit(zdoFrame('000000000000fffc', 'fffc', 0x0036, [0x3c, 0x00]),
                                      'Mgmt_Permit_Joining_req');
  assert.deepStrictEqual([permit.deliveryStatus, permit.remote16], [0, 'fffd']);
  await announces(radio, [router, endDevice]);
  assert.ok(!radio.log.some((f) => f.type === T.ZIGBEE_EXPLICIT_RX && f.clusterId === '8036'),
            'no answer to a broadcast permit');
  await radio.remote(router, 'NR', [0]);
  await announces(radio, [router]);
  console.log(`${baud} baud, API mode ${mode}: permit joining, announces: ok`);

  // Each node's interview and role.
  await interview(radio, router, 1);
  await interview(radio, endDevice, 2);
  assert.strictEqual(role(await radio.at('CE'), [0]), 'coordinator');
  for (const [node, expected] of [[router, 'router'], [endDevice, 'end device']]) {
    assert.strictEqual(role(await radio.remote(node, 'CE'), await radio.remote(node, 'SM')), expected);
  }
  console.log(`${baud} baud, API mode ${mode}: interview, roles: ok`);

  // Data: unicast, then broadcast in each 16-bit form; the router echoes.
  await dataAndEcho(radio, router.ieee, router.nwk, router.nwk, 'unicast');
  for (const group of ['ffff', 'fffd', 'fffc']) {
    await dataAndEcho(radio, '000000000000ffff', group, 'fffd', `broadcast ${group}`);
  }
  // The radio's own routing table: 0x91 from itself after a delivered 0x8B.
  const routes = await zdo(radio, own, 0x0032, [0x00]);
  assert.deepStrictEqual([...routes.data.slice(2, 5)], [1, 0, 1], 'one route, to the router');
  console.log(`${baud} baud, API mode ${mode}: data, echo, own routing table: ok`);

  // A reopen: a setting not written is still there, and no power-up frames.
  await radio.remote(router, 'NH', [5]);
  radio.close();
  radio = new Radio(pty, mode, baud);
  assert.deepStrictEqual([...await radio.remote(router, 'NH')], [5]);
  assert.deepStrictEqual([...await radio.at('CH')], [0x0f]);
  assert.ok(!radio.log.some((f) => f.type === T.MODEM_STATUS), 'no power cycle');
  radio.close();
  await stopSim(sim);

  // A new run powers up from what WR wrote.
  ({ sim, pty } = await startSim(state, []));
  radio = new Radio(pty, mode, baud);
  await radio.next((f) => f.type === T.MODEM_STATUS && f.modemStatus === 6, 'coordinator started');
  assert.deepStrictEqual([...await radio.at('CH')], [0x0f]);
  assert.deepStrictEqual([...await radio.at('NJ')], [0]);
  radio.close();
  await stopSim(sim);
  console.log(`${baud} baud, API mode ${mode}: reopen, new run: ok`);
}

const plug = { ieee: '000d6f000b5a1e01', nwk: '5a31', capability: 0x8e, rxOptions: 0x02 };
const sensor = { ieee: '00124b001c7e5002', nwk: '9c44', capability: 0x80, rxOptions: 0x42 };
// ZigBee's example install code, with its CRC.
const installCode = [0x83, 0xfe, 0xd3, 0x40, 0x7a, 0x93, 0x97, 0x23, 0xa5, 0xc6, 0x39, 0xb2,
                     0x69, 0x16, 0xd5, 0x05, 0xc3, 0xb5];
let zclSequence = 0;

// A ZCL frame from the host's endpoint 0x40 to endpoint 1 (Home Automation)
// and the answer on the same cluster with its sequence number.
async function zcl(radio, node, cluster, control, command, payload) {
  const sequence = ++zclSequence & 0xff;
  const status = await radio.transmit({ type: T.EXPLICIT_ADDRESSING_ZIGBEE_COMMAND_FRAME,
                                        destination64: node.ieee, destination16: node.nwk,
                                        sourceEndpoint: 0x40, destinationEndpoint: 0x01,
                                        clusterId: cluster, profileId: 0x0104,
                                        data: [control, sequence, command, ...payload] },
                                      `ZCL 0x${command.toString(16)}`);
  assert.strictEqual(status.deliveryStatus, 0);
  const hex = cluster.toString(16).padStart(4, '0');
  const answer = await radio.next((f) => f.type === T.ZIGBEE_EXPLICIT_RX && f.clusterId === hex &&
                                         f.data[1] === sequence, `ZCL answer on 0x${hex}`);
  assert.strictEqual(answer.remote64, node.ieee);
  assert.deepStrictEqual([answer.sourceEndpoint, answer.destinationEndpoint, answer.profileId],
                         ['01', '40', '0104']);
  return answer.data;
}

// A coordinator stack of a home-automation network: an energy scan before
// it forms on the quietest channel, an install code for a joining device,
// then the interview of two devices of other makers and their clusters.
async function homeAutomation() {
  const { sim, pty } = await startSim(path.join(work, 'home.state'), ['--zcl-devices']);
  const radio = new Radio(pty, 1, 9600);
  await radio.next((f) => f.type === T.MODEM_STATUS && f.modemStatus === 6, 'coordinator started');
  await radio.at('AO', [1]);
  await radio.at('SC', [0x7f, 0xff]); // channels 0x0B to 0x19
  const energy = [...await radio.at('ED')];
  assert.strictEqual(energy.length, 15, 'one energy a channel scanned');
  const quietest = energy.indexOf(Math.max(...energy)); // -dBm: the largest is the quietest
  const mask = 1 << quietest;
  await radio.at('ID', chosenPan);
  // The old network is gone from the answer on: no stack takes it for the new one.
  assert.deepStrictEqual([...await radio.at('AI')], [0xff]);
  for (const [command, value] of [['SC', [mask >> 8, mask & 0xff]], ['EE', [1]], ['EO', [2]],
                                  ['KT', [0x01, 0x2c]]]) {
    await radio.at(command, value);
  }
  await radio.at('WR');
  await radio.next((f) => f.type === T.MODEM_STATUS && f.modemStatus === 6, 'coordinator started');
  assert.deepStrictEqual([...await radio.at('CH')], [0x0b + quietest], 'formed on the quietest');
  assert.deepStrictEqual([...await radio.at('AI')], [0x00]);
  radio.sendRaw([0x24, 0x42, ...Buffer.from(sensor.ieee, 'hex'), 0xff, 0xfe, 0x01, ...installCode]);
  const registered = await radio.next((f) => f.type === 0xa4 && f.id === 0x42, 'Register Device Status');
  assert.strictEqual(registered.status, 0, 'install code taken');
  await announces(radio, [plug, sensor]);
  console.log('home automation: energy scan, formation, install code, announces: ok');

  for (const [node, logicalType, device, clusters, power] of [
    [plug, 1, [0x51, 0x00], [0x0000, 0x0003, 0x0006], [0x10, 0xc1]],
    [sensor, 2, [0x02, 0x03], [0x0000, 0x0001, 0x0003, 0x0402], [0x41, 0xc4]]]) {
    const descriptor = await zdo(radio, node, 0x0002, le16(node.nwk));
    assert.strictEqual(descriptor.data[4] & 0x07, logicalType);
    assert.notDeepStrictEqual([...descriptor.data.slice(7, 9)], [0x1e, 0x10], 'no Digi product');
    const active = await zdo(radio, node, 0x0005, le16(node.nwk));
    assert.deepStrictEqual([...active.data.slice(4)], [1, 0x01], 'endpoint 1 only');
    const simple = await zdo(radio, node, 0x0004, [...le16(node.nwk), 0x01]);
    assert.deepStrictEqual([...simple.data.slice(6, 10)], [0x04, 0x01, ...device]);
    const inputs = [];
    for (let i = 0; i < simple.data[11]; ++i) inputs.push(simple.data.readUInt16LE(12 + 2 * i));
    assert.deepStrictEqual(inputs, clusters);
    const powered = await zdo(radio, node, 0x0003, le16(node.nwk));
    assert.deepStrictEqual([...powered.data.slice(4)], power, 'power descriptor');
    const basic = await zcl(radio, node, 0x0000, 0x00, 0x00, [0x00, 0x00, 0x05, 0x00, 0x07, 0x00]);
    assert.deepStrictEqual([...basic.slice(2, 8)], [0x01, 0x00, 0x00, 0x00, 0x20, 0x03], 'ZCL version');
    const id = radio.api.nextFrameId();
    radio.send({ type: T.REMOTE_AT_COMMAND_REQUEST, id, destination64: node.ieee,
                 destination16: node.nwk, command: 'VR', commandParameter: [] });
    const failed = await radio.next((f) => f.type === T.REMOTE_COMMAND_RESPONSE && f.id === id,
                                    `answer to VR from ${node.ieee}`);
    assert.strictEqual(failed.commandStatus, 4, 'a remote command to a device of another maker fails');
  }
  console.log('home automation: interview of the plug and the sensor: ok');

  // Who has On/Off: a broadcast Match_Desc_req, answered by the plug alone.
  radio.log = [];
  const match = zdoFrame('000000000000ffff', 'fffd', 0x0006, [0xfd, 0xff, 0x04, 0x01, 0x01, 0x06, 0x00, 0x00]);
  await radio.transmit(match, 'Match_Desc_req');
  const matched = await radio.next((f) => f.type === T.ZIGBEE_EXPLICIT_RX && f.clusterId === '8006',
                                   'Match_Desc_rsp');
  assert.deepStrictEqual([matched.remote64, ...matched.data.slice(4)], [plug.ieee, 1, 0x01]);
  // The plug: On, then its On/Off attribute; the sensor reports as it wakes.
  const on = await zcl(radio, plug, 0x0006, 0x01, 0x01, []);
  assert.deepStrictEqual([...on.slice(2)], [0x0b, 0x01, 0x00], 'Default Response, success');
  const state = await zcl(radio, plug, 0x0006, 0x00, 0x00, [0x00, 0x00]);
  assert.deepStrictEqual([...state.slice(3)], [0x00, 0x00, 0x00, 0x10, 0x01], 'On/Off is on');
  assert.ok(!radio.log.some((f) => f.type === T.ZIGBEE_EXPLICIT_RX && f.clusterId === '8006' &&
                                   f.remote64 !== plug.ieee), 'no answer from a node without a match');
  const configured = await zcl(radio, sensor, 0x0402, 0x00, 0x06,
                               [0x00, 0x00, 0x00, 0x29, 0x01, 0x00, 0x03, 0x00, 0x0a, 0x00]);
  assert.deepStrictEqual([...configured.slice(2)], [0x07, 0x00]);
  const report = await radio.next((f) => f.type === T.ZIGBEE_EXPLICIT_RX && f.clusterId === '0402' &&
                                         f.data[2] === 0x0a, 'temperature report');
  assert.strictEqual(report.data.readInt16LE(6), 2100, 'measured 21.00 degC');
  radio.close();
  await stopSim(sim);
  console.log('home automation: match, on/off, temperature report: ok');
}

// --power-cycle-on-open: each open powers the radios up, and a setting not
// written is gone.
async function powerCycleOnOpen() {
  const { sim, pty } = await startSim(path.join(work, 'cycled.state'), ['--power-cycle-on-open']);
  for (const name of ['CHANGED', 'SIM-COORDINATOR']) {
    const radio = new Radio(pty, 1, 9600);
    await radio.next((f) => f.type === T.MODEM_STATUS && f.modemStatus === 6, 'coordinator started');
    assert.strictEqual((await radio.at('NI')).toString(), 'SIM-COORDINATOR');
    await radio.at('NI', [...Buffer.from(name)]);
    radio.close();
  }
  await stopSim(sim);
  console.log('--power-cycle-on-open: ok');
}

async function main() {
  for (const baud of [9600, 57600]) {
    for (const mode of [1, 2]) {
      await stackStartUp(baud, mode);
    }
  }
  await powerCycleOnOpen();
  await homeAutomation();
}

main().then(() => process.exit(0), (e) => {
  console.error(`FAILED: ${e.stack || e}`);
  process.exit(1);
});
