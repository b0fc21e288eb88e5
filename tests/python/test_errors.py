"""Failures: each exception class from a fault, links closed after exceptions, and arguments
refused before anything is sent."""

from __future__ import annotations

import dataclasses
import os
import shutil
import socket
import subprocess
import sys
from ipaddress import IPv4Address
from pathlib import Path
from typing import Any, Callable, Iterator, Type

import pytest

import quennet
from conftest import Simulator, SimulatorFactory
from quennet._library import Library


def open_descriptors() -> int:
    return len(os.listdir("/proc/self/fd"))


@pytest.mark.parametrize(
    "fault, error, code",
    [
        ("all:silent", quennet.NoReply, 201),
        ("all:status=5", quennet.ReplyRefused, 301),
        ("all:bad-checksum", quennet.BadChecksum, 401),
    ],
)
def test_fault_raises_its_class(
    make_sim: SimulatorFactory, library: Library, link: str, fault: str, error: Type[quennet.QuennetError], code: int
) -> None:
    sim = make_sim("--fault", fault)
    with quennet.connect(sim.names[link]) as reader:
        with pytest.raises(error) as raised:
            reader.version()
    assert raised.value.code == code
    assert raised.value.function == "Config_GetLocatorVersion"
    assert raised.value.text == library.result_text(code) != "unknown result"
    assert raised.value.text in str(raised.value)


@pytest.fixture
def closed_port() -> Iterator[int]:
    """A loopback port where nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        yield probe.getsockname()[1]


def test_connection_refused_is_a_link_error_and_leaks_no_socket(closed_port: int) -> None:
    before = open_descriptors()
    with pytest.raises(quennet.LinkError) as raised:
        quennet.connect(f"tcp:127.0.0.1:{closed_port}")
    assert (raised.value.code, raised.value.function) == (-2, "Socket_ConnectSocket")
    assert open_descriptors() == before


def test_missing_serial_device_is_a_link_error(tmp_path: Path) -> None:
    with pytest.raises(quennet.LinkError) as raised:
        quennet.connect(f"serial:{tmp_path / 'no-such-port'}")
    assert (raised.value.code, raised.value.function) == (-3, "Serial_OpenSeries")


def test_serial_open_of_a_non_tty_is_a_link_error_and_leaks_no_descriptor(tmp_path: Path) -> None:
    plain_file = tmp_path / "not-a-port"
    plain_file.write_bytes(b"")
    before = open_descriptors()
    with pytest.raises(quennet.LinkError) as raised:
        quennet.connect(f"serial:{plain_file}")
    assert raised.value.code == -4
    assert open_descriptors() == before


def test_serial_port_in_use_is_a_link_error(sim: Simulator) -> None:
    with quennet.connect(sim.names["serial"]):
        with pytest.raises(quennet.LinkError) as raised:
            quennet.connect(sim.names["serial"])
    assert raised.value.code == -3


def test_with_closes_the_connection_after_an_exception() -> None:
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        with pytest.raises(RuntimeError):
            with quennet.connect(f"tcp:127.0.0.1:{port}") as reader:
                peer, _ = listener.accept()
                raise RuntimeError("the caller's own failure")
        with peer:
            peer.settimeout(10)
            assert peer.recv(1) == b""  # end of stream: our side closed
    assert reader.closed


def test_with_releases_the_serial_port_after_a_reader_failure(make_sim: SimulatorFactory) -> None:
    sim = make_sim("--fault", "0x22:status=4")
    with pytest.raises(quennet.ReplyRefused):
        with quennet.connect(sim.names["serial"]) as reader:
            reader.version()
    assert reader.closed
    # The port is taken for exclusive use: opening it again proves it was let go.
    with quennet.connect(sim.names["serial"]) as again:
        again.reset()


def test_closed_reader_refuses_commands(sim: Simulator) -> None:
    reader = quennet.connect(sim.names["tcp"])
    reader.close()
    reader.close()
    with pytest.raises(ValueError, match="closed"):
        reader.version()


ACCESS = b"\x00" * 4

# Values refused with ValueError, and values of the wrong type with TypeError; either before
# anything is sent.
BAD_VALUES = [
    ("baud code above a byte", lambda r: r.set_baud_code(256)),
    ("negative byte", lambda r: r.set_antenna(-1)),
    ("parameter address 256", lambda r: r.read_parameters(256, 1)),
    ("parameter count 0", lambda r: r.read_parameters(0, 0)),
    ("parameter write of nothing", lambda r: r.write_parameters(0, b"")),
    ("parameter write of 256 bytes", lambda r: r.write_parameters(0, bytes(256))),
    ("rf power of 3 bytes", lambda r: r.set_rf_power(b"\x00" * 3)),
    ("no frequency points", lambda r: r.set_frequency_points([])),
    ("frequency point 256", lambda r: r.set_frequency_points([256])),
    ("145 frequency points", lambda r: r.set_frequency_points([1] * 145)),
    ("145 frequency points as a list read", lambda r: r.set_frequency_points(quennet.FrequencyPoints((1,) * 145))),
    ("one-point form of two", lambda r: r.set_frequency_points(quennet.FrequencyPoints((1, 2), one_point_form=True))),
    ("sensitivity 256", lambda r: r.set_sensitivity(256)),
    ("output port 256", lambda r: r.set_output_port(256, 0)),
    ("output value 256", lambda r: r.set_output_port(0, 256)),
    ("input port -1", lambda r: r.input_port(-1)),
    ("clock field 256", lambda r: r.set_clock(quennet.ReaderTime(256, 0, 0, 0, 0, 0, 0))),
    ("value16 above 16 bits", lambda r: r.set_network(quennet.NetworkSettings.from_text("1.2.3.4", "255.0.0.0", "1.2.3.1", 65536))),
    ("address text with three numbers", lambda r: r.set_network(quennet.NetworkSettings.from_text("1.2.3", "255.0.0.0", "1.2.3.1", 0))),
    ("update of nothing", lambda r: r.update_network()),
    ("update with a bad address", lambda r: r.update_network(gateway="1.2.3")),
    ("update with value16 above 16 bits", lambda r: r.update_network(value16=65536)),
    ("MAC of 5 bytes", lambda r: r.set_settings(settings_with(mac=bytes(5)))),
    ("destination port 65536", lambda r: r.set_settings(settings_with(destination_port=65536))),
    ("MAC text with a G", lambda r: r.set_settings(settings_with(mac=quennet.mac_from_text("00E04C55480G")))),
    ("MAC text of 11 digits", lambda r: r.set_settings(settings_with(mac=quennet.mac_from_text("00E04C55480")))),
    ("access of 3 bytes", lambda r: r.tag_control(b"\x00" * 3, 0)),
    ("control code 256", lambda r: r.tag_control(ACCESS, 256)),
    ("tag read of 256 bytes", lambda r: r.tag_read(ACCESS, 0, 256)),
    ("tag address 256", lambda r: r.tag_read(ACCESS, 256, 1)),
    ("tag write of 54 bytes", lambda r: r.tag_write(ACCESS, 0, bytes(54))),
    ("raw frame of 3 bytes", lambda r: r.exchange(bytes.fromhex("0AFF02"))),
    ("raw frame of 258 bytes", lambda r: r.exchange(bytes(258))),
]

BAD_TYPES = [
    ("bool for a byte", lambda r: r.set_tag_mode(True)),
    ("text for a byte", lambda r: r.set_test_mode("1")),
    ("float for a count", lambda r: r.read_parameters(0, 1.0)),
    ("rf power as text", lambda r: r.set_rf_power("abcd")),
    ("frequency points as text", lambda r: r.set_frequency_points("123")),
    ("a frequency point as text", lambda r: r.set_frequency_points(["1"])),
    ("one frequency point, not a list", lambda r: r.set_frequency_points(7)),
    ("clock as bytes", lambda r: r.set_clock(bytes(7))),
    ("address as text", lambda r: r.set_network(quennet.NetworkSettings("1.2.3.4", "255.0.0.0", "1.2.3.1", 0))),  # type: ignore[arg-type]
    ("address as a number", lambda r: r.set_network(quennet.NetworkSettings.from_text(16909060, "255.0.0.0", "1.2.3.1", 0))),  # type: ignore[arg-type]
    ("network block as a tuple", lambda r: r.set_network(("1.2.3.4", "255.0.0.0", "1.2.3.1", 0))),
    ("update with value16 as text", lambda r: r.update_network(value16="100")),
    ("update with an address as a number", lambda r: r.update_network(ip=16909060)),
    ("MAC text as bytes", lambda r: r.set_settings(settings_with(mac=quennet.mac_from_text(b"00E04C554800")))),  # type: ignore[arg-type]
    ("settings as a dict", lambda r: r.set_settings({"mac": bytes(6)})),
    ("raw frame as text", lambda r: r.exchange("0AFF0222")),
]


def settings_with(**changes: Any) -> quennet.ReaderSettings:
    valid = quennet.ReaderSettings(
        mac=bytes(6),
        network=quennet.NetworkSettings.from_text("192.168.1.100", "255.255.255.0", "192.168.1.1", 100),
        destination_ip=IPv4Address("192.168.1.50"),
        destination_port=300,
    )
    return dataclasses.replace(valid, **changes)


BAD_ARGUMENTS = [(name, call, ValueError) for name, call in BAD_VALUES] + [
    (name, call, TypeError) for name, call in BAD_TYPES
]


@pytest.mark.parametrize(
    "call, error", [case[1:] for case in BAD_ARGUMENTS], ids=[case[0] for case in BAD_ARGUMENTS]
)
def test_bad_argument_is_refused_before_any_io(
    sim: Simulator, call: Callable[[quennet.Reader], Any], error: Type[Exception]
) -> None:
    with quennet.connect(sim.names["tcp"]) as reader:
        sim.received()
        with pytest.raises(error) as raised:
            call(reader)
        # A wrong value is not a wrong type, and the other way round.
        assert not isinstance(raised.value, TypeError if error is ValueError else ValueError)
        assert sim.received() == []


ONE_RANGE = [[], [1] * 145, [1] * 255, quennet.FrequencyPoints((1,) * 145)]


@pytest.mark.parametrize("points", ONE_RANGE, ids=["none", "145", "255", "145 as a list read"])
def test_frequency_points_state_their_one_range(sim: Simulator, points: Any) -> None:
    count = len(points.points if isinstance(points, quennet.FrequencyPoints) else points)
    with quennet.connect(sim.names["tcp"]) as reader:
        with pytest.raises(ValueError, match=f"^write 1 to 144 frequency points, not {count}$"):
            reader.set_frequency_points(points)


@pytest.mark.parametrize(
    "name",
    [
        "",
        "127.0.0.1",
        "udp:127.0.0.1",
        "tcp:",
        "tcp:localhost",
        "tcp:::1",
        "tcp:127.0.0.1:",
        "tcp:127.0.0.1:0",
        "tcp:127.0.0.1:65536",
        "tcp:127.0.0.1:+80",
        "tcp:127.0.0.1:100:1",
        "serial:",
        "serial:@9600",
        "serial:/dev/ttyUSB0@",
        "serial:/dev/ttyUSB0@0",
        "serial:COM1@fast",
    ],
)
def test_bad_reader_name_is_refused(name: str) -> None:
    with pytest.raises(ValueError):
        quennet.connect(name)


@pytest.mark.parametrize("address", [-1, 256])
def test_bad_reader_address_is_refused(sim: Simulator, address: int) -> None:
    with pytest.raises(ValueError):
        quennet.connect(sim.names["tcp"], address=address)


def test_library_lookup(library: Library, sim: Simulator, monkeypatch: pytest.MonkeyPatch, tmp_path: Path) -> None:
    with pytest.raises(quennet.LibraryNotFound):
        quennet.load_library(tmp_path / "libquennet.so.1")
    with pytest.raises(quennet.LibraryNotFound, match="not the quennet library"):
        quennet.load_library("libc.so.6")
    # The variable names the one file to load, with no fallback behind it.
    monkeypatch.setenv(quennet.ENVIRONMENT_VARIABLE, str(tmp_path / "elsewhere.so"))
    with pytest.raises(quennet.LibraryNotFound, match="elsewhere.so") as missing:
        quennet.load_library()
    # What to do about it: the package to install, or the variable to set.
    assert "libquennet1" in str(missing.value)
    assert f"set {quennet.ENVIRONMENT_VARIABLE} to" in str(missing.value)
    with quennet.connect(sim.names["tcp"], library=library.path) as reader:
        assert reader.version() == quennet.Version(1, 2)


def test_library_found_in_the_package_folder(library: Library, tmp_path: Path) -> None:
    package = tmp_path / "quennet"
    shutil.copytree(Path(quennet.__file__).parent, package, ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(library.path, package / "libquennet.so.1")
    environment = {key: value for key, value in os.environ.items() if key != quennet.ENVIRONMENT_VARIABLE}
    environment["PYTHONPATH"] = str(tmp_path)
    found = subprocess.run(
        [sys.executable, "-c", "import quennet; print(quennet.load_library().path)"],
        env=environment,
        cwd=tmp_path,
        capture_output=True,
        text=True,
        check=True,
    )
    assert found.stdout.strip() == str(package / "libquennet.so.1")
