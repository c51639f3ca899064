#!/usr/bin/env python3
"""Writes the seed corpora of the three fuzzers from the frames and files the
tests use. Run from anywhere; it rewrites fuzz/corpus/<target>/."""
import pathlib
import shutil

HERE = pathlib.Path(__file__).resolve().parent


def frame(data: bytes) -> bytes:
    return bytes([0x7E, 0x00, len(data)]) + data + bytes([0xFF - sum(data) % 256])


ROUTER = bytes.fromhex("0013A20040522BAA")
FRAMES = {
    "at_response_my": frame(bytes.fromhex("88014D5900")),
    "at_response_id_data": frame(bytes.fromhex("8801494400") + bytes.fromhex("7FFF")),
    "modem_status_started": frame(bytes.fromhex("8A06")),
    "transmit_status": frame(bytes.fromhex("8B017D84000001")),
    "transmit_status_extended": frame(bytes.fromhex("8B0AFFFD0C2441")),
    "receive_packet": frame(bytes.fromhex("90") + ROUTER + bytes.fromhex("7D8401") + b"RxData"),
    "io_sample": frame(bytes.fromhex("92") + ROUTER + bytes.fromhex("7D840101001C0200140225")),
    "node_identification": frame(bytes.fromhex("95") + ROUTER + bytes.fromhex("7D8402")
                                 + bytes.fromhex("7D84") + ROUTER + b"R1\x00"
                                 + bytes.fromhex("FFFE") + bytes.fromhex("0101C105101E")),
    "remote_response": frame(bytes.fromhex("9702") + ROUTER + bytes.fromhex("7D84") + b"D0"
                             + bytes.fromhex("0005")),
    "rx16_not_programmed": frame(bytes.fromhex("8101")),
    "empty_frame": frame(b""),
}


def write(target: str, seeds: dict) -> None:
    folder = HERE / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir()
    for name, content in seeds.items():
        (folder / name).write_bytes(content)


def address_file_seeds() -> dict:
    record2 = "0013A20040522BAA7D84"
    record3 = "0013A20040522BBB1234"
    record4 = "0013a20040522bccabcd"
    return {
        "one_record": (record2 + "\n").encode(),
        "three_records_crlf": ("\r\n".join([record2, record3, record4]) + "\r\n").encode(),
        "fourth_record_ignored": "\n".join([record2, record3, record4, record2, "notes"]).encode(),
        "digits_split_by_line_break": (record2[:7] + "\n" + record2[7:]).encode(),
        "prefix_0x": b"0x13A200",
        "blank_between_groups": b"0013A200 40522BAA 7D84",
        "twenty_one_digits": (record2 + "F").encode(),
        "twenty_five_digits": (record2 + "ABCDE").encode(),
        "control_codes": b"\x00\x1d" + record2.encode() + b"\x1e",
        "empty": b"",
    }


def receive_seeds() -> dict:
    def arrive(data: bytes, delay: int = 0) -> bytes:
        out = b""
        for i in range(0, len(data), 0x7F):
            part = data[i:i + 0x7F]
            out += bytes([len(part), delay]) + part
        return out

    flush, read0, read1, read2 = b"\x80", b"\x81", b"\x82", b"\x83"
    seeds = {name + "_read": arrive(f) + read1 for name, f in FRAMES.items()}
    seeds["two_frames_together"] = arrive(FRAMES["at_response_my"] + FRAMES["modem_status_started"]) + read1
    seeds["three_frames_together"] = arrive(FRAMES["transmit_status"] + FRAMES["receive_packet"]
                                            + FRAMES["io_sample"]) + read0
    seeds["frame_in_chunks"] = (arrive(FRAMES["node_identification"][:5])
                                + arrive(FRAMES["node_identification"][5:], 10) + read1)
    seeds["second_chunk_too_late"] = (arrive(FRAMES["receive_packet"][:6])
                                      + arrive(FRAMES["receive_packet"][6:], 60) + read1 + read0)
    seeds["drain_then_read"] = arrive(FRAMES["modem_status_started"]) + flush + arrive(
        FRAMES["at_response_my"], 5) + read1
    seeds["buffer_full"] = b"\xff" + FRAMES["receive_packet"] * 30
    seeds["buffer_full_drain"] = arrive(FRAMES["io_sample"] * 25) + flush + read2
    seeds["no_start_delimiter"] = arrive(b"\x00\x01" + FRAMES["transmit_status"]) + read1
    # GetStatus fails at its 3rd call; Read fails at its 1st, reporting its bytes.
    seeds["status_fails"] = b"\x84\x00\x04\x03" + arrive(FRAMES["transmit_status"]) + read1
    seeds["read_fails_with_bytes"] = b"\x86\x01\x04\x01" + arrive(FRAMES["at_response_my"]) + read1
    seeds["nothing_arrives"] = read0 + read1
    seeds["noise_between_frames"] = arrive(FRAMES["at_response_my"] + b"\x13\x7e\x7e"
                                           + FRAMES["modem_status_started"]) + read1
    seeds["second_frame_cut_between_reads"] = (arrive(FRAMES["at_response_my"] + FRAMES["io_sample"][:7])
                                               + arrive(FRAMES["io_sample"][7:], 10) + read1 + flush)
    seeds["second_frame_cut_after_delimiter"] = (arrive(FRAMES["transmit_status"] + b"\x7e")
                                                 + arrive(FRAMES["modem_status_started"][1:], 10) + read1)
    seeds["noise_then_answer"] = arrive(b"\x00") + arrive(FRAMES["at_response_my"], 10) + read1
    seeds["drain_cut_frame"] = arrive(FRAMES["receive_packet"][:9]) + flush + read0
    # 0x89 to 0x8B: a read awaiting the answer to a local AT command, a remote
    # one or a transmit request, with the frame ID that follows.
    local_at, remote_at, transmit = b"\x89", b"\x8a", b"\x8b"
    seeds["backlog_read"] = arrive(FRAMES["receive_packet"] * 40) + read0
    seeds["backlog_then_answer"] = arrive(FRAMES["io_sample"] * 30 + FRAMES["at_response_my"]) + local_at + b"\x01"
    seeds["answer_after_echo"] = (arrive(FRAMES["receive_packet"])
                                  + arrive(FRAMES["transmit_status"], 25) + transmit + b"\x01")
    seeds["answer_never_comes"] = arrive(FRAMES["io_sample"]) + local_at + b"\x05"
    seeds["answer_in_pauses"] = (arrive(FRAMES["remote_response"][:6])
                                 + arrive(FRAMES["remote_response"][6:], 15) + remote_at + b"\x02")
    # 0x8C: the adapter's latency timer from now on, 255 ms here; a pause of
    # 240 ticks inside a frame is then waited out, one of 800 is not.
    long_timer = b"\x8c\xff"
    seeds["long_timer_frame_in_pauses"] = (long_timer + arrive(FRAMES["receive_packet"][:6])
                                           + arrive(FRAMES["receive_packet"][6:], 60) + read1)
    seeds["long_timer_second_chunk_too_late"] = (
        long_timer + arrive(FRAMES["receive_packet"][:6])
        + arrive(FRAMES["receive_packet"][6:], 200) + read1 + read0)
    return seeds


def commands_seeds() -> dict:
    def session(typed: bytes, records: bytes = b"") -> bytes:
        return len(typed).to_bytes(2, "little") + typed + records

    def reply(data: bytes, delay: int = 5) -> bytes:
        return bytes([len(data), delay]) + data

    def unasked(data: bytes, tick: int = 0) -> bytes:
        return bytes([0x80 + len(data), tick]) + data

    def fail(call: int, status: int, nth: int) -> bytes:
        return bytes([0xFF, call, status, nth])

    return {
        "quit": session(b"#\n"),
        "local_at": session(b"++id\n#\n", reply(FRAMES["at_response_id_data"])),
        "local_at_parameter": session(b"++id7fff\n++d05\n#\n", reply(FRAMES["at_response_my"])),
        "node_identifier": session(b"++niROUTER1\n#\n"),
        "remote_at": session(b"#2\n##d05\n#\n", reply(FRAMES["remote_response"])),
        "text": session(b"hello world\n", reply(FRAMES["transmit_status"])),
        "poll_clear_targets": session(b"+ - #3 #9 #a #12 x\n",
                                      unasked(FRAMES["node_identification"], 3)),
        "drain_before_word": session(b"#1\nhi\n", unasked(FRAMES["io_sample"]) + reply(FRAMES["transmit_status"])),
        "longest_words": session(b"a" * 31 + b" " + b"b" * 32 + b" ++id" + b"1" * 27 + b"\n"),
        "binary_word": session(b"\x00\x01\xff\x7f ++\x00\x00 ##%v\n"),
        "write_fails": session(b"++ap\nhi\n", fail(8, 4, 1)),
        "status_fails": session(b"+\n++ap\n", fail(6, 4, 0)),
        "read_fails": session(b"++ap\n", reply(FRAMES["at_response_my"]) + fail(7, 4, 1)),
    }


write("fuzz_address_file", address_file_seeds())
write("fuzz_receive", receive_seeds())
write("fuzz_commands", commands_seeds())
