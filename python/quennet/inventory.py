"""The fleet's inventory: a CSV file of readers, one a record, as ``quennet fleet --inventory``
reads it and the Ansible collection's inventory plugin makes hosts of. ::

    # comment lines and blank lines are skipped
    name,reader,addr,mac,ip,mask,gateway,value16,dest-ip,dest-port   <- optional header
    door-1,tcp:192.0.2.10,255
    "Dock 1, north",serial:COM3@115200

The file is RFC 4180 CSV as spreadsheets save it: a leading byte-order mark is skipped, records
end at CR LF, LF or CR, and a cell in double quotes may hold commas, line ends and doubled
quotes. Without a header a record has two or three cells: name, reader and optionally the
reader address. A header (a first record whose first cell is ``name``) starts with
``name,reader`` and may then name ``addr`` and the settings columns in any order, each once;
the records then carry those cells, and an empty cell means "not given". Unquoted cells are
trimmed of blanks; empty cells past the last column are ignored. Names are unique and not
empty. A file that breaks a rule raises :class:`InventoryError`, whose text says
"inventory line L, column C (heading): what is wrong", word for word as the command line says it.

Pure Python: reading an inventory loads no library.
"""

from __future__ import annotations

import dataclasses
from typing import Callable, Dict, List, Mapping, Optional, Sequence, Tuple, Union

from .names import ANY_ADDRESS, Target, parse_name
from .values import mac_to_text, parse_ipv4, parse_mac, parse_number

__all__ = ["SETTINGS_COLUMNS", "InventoryEntry", "InventoryError", "parse_inventory", "settings_for_reader"]

#: A settings cell's value as it is shown: the MAC as 12 upper-case hexadecimal digits,
#: addresses dotted, numbers as ints.
SettingValue = Union[str, int]


def _mac(text: str, what: str) -> SettingValue:
    return mac_to_text(parse_mac(text, what))


def _ipv4(text: str, what: str) -> SettingValue:
    return str(parse_ipv4(text, what))


def _number16(text: str, what: str) -> SettingValue:
    return parse_number(text, 0, 0xFFFF, what)


#: The settings columns, in the command line's order: column heading, the key the value goes
#: under (the command line's JSON key, the Ansible modules' option), and its reading.
SETTINGS_COLUMNS: Tuple[Tuple[str, str, Callable[[str, str], SettingValue]], ...] = (
    ("mac", "mac", _mac),
    ("ip", "ip", _ipv4),
    ("mask", "mask", _ipv4),
    ("gateway", "gateway", _ipv4),
    ("value16", "value16", _number16),
    ("dest-ip", "dest_ip", _ipv4),
    ("dest-port", "dest_port", _number16),
)
_SETTINGS_BY_HEADING = {heading: (key, read) for heading, key, read in SETTINGS_COLUMNS}
_PLAIN_COLUMNS = ("name", "reader", "addr")
_BYTE_ORDER_MARK = "\ufeff"
_BLANKS = " \t"


class InventoryError(ValueError):
    """The inventory breaks a rule; the text says where and why."""


@dataclasses.dataclass(frozen=True)
class InventoryEntry:
    """One reader of the inventory.

    Attributes:
        name: its ``name`` cell.
        reader: its ``reader`` cell as written.
        link: the link that name opens (:func:`quennet.names.parse_name`).
        addr: its ``addr`` cell, or the default address where the cell is empty or absent.
        settings: its non-empty settings cells by key (``dest_port``), in the column order of
            :data:`SETTINGS_COLUMNS`, as shown values.
        line: the line its record starts on, from 1.
    """

    name: str
    reader: str
    link: Target
    addr: int
    settings: Dict[str, SettingValue]
    line: int


class _CsvError(Exception):
    """Bad CSV at a line and column; the caller names the column's heading."""

    def __init__(self, line: int, column: int, why: str) -> None:
        super().__init__(why)
        self.line = line
        self.column = column
        self.why = why


class _CsvReader:
    """RFC 4180 records: cells between commas, a record ends at CR LF, LF or CR alone; a cell in
    double quotes may hold commas, line ends and doubled quotes. Unquoted cells and the blanks
    around a quoted one are trimmed. Lines whose first character other than a blank is ``#``,
    and blank lines, are skipped."""

    def __init__(self, text: str) -> None:
        self._text = text[1:] if text.startswith(_BYTE_ORDER_MARK) else text
        self._at = 0
        self._line = 1

    def next(self) -> Optional[Tuple[int, List[str]]]:
        """The next record's line and cells, or None at the end of the text."""
        text = self._text
        while True:
            self._skip_blanks()
            if self._at < len(text) and text[self._at] == "#":
                while self._at < len(text) and not self._at_line_end():
                    self._at += 1
            if self._at >= len(text):
                return None
            if not self._at_line_end():
                break
            self._skip_line_end()
        line = self._line
        cells: List[str] = []
        while True:
            cells.append(self._cell(line, len(cells) + 1))
            if self._at >= len(text):
                return line, cells
            if text[self._at] == ",":
                self._at += 1
                continue
            self._skip_line_end()
            return line, cells

    def _at_line_end(self) -> bool:
        return self._at < len(self._text) and self._text[self._at] in "\r\n"

    def _at_cell_end(self) -> bool:
        return self._at >= len(self._text) or self._text[self._at] == "," or self._at_line_end()

    def _skip_line_end(self) -> None:
        if self._text.startswith("\r\n", self._at):
            self._at += 1
        self._at += 1
        self._line += 1

    def _skip_blanks(self) -> None:
        while self._at < len(self._text) and self._text[self._at] in _BLANKS:
            self._at += 1

    def _cell(self, record_line: int, column: int) -> str:
        self._skip_blanks()
        if self._at < len(self._text) and self._text[self._at] == '"':
            return self._quoted_cell(record_line, column)
        start = self._at
        while not self._at_cell_end():
            self._at += 1
        cell = self._text[start:self._at].strip(_BLANKS)
        if '"' in cell:
            raise _CsvError(self._line, column,
                            "a quote inside an unquoted cell (quote the whole cell and double the quote)")
        return cell

    def _quoted_cell(self, record_line: int, column: int) -> str:
        text = self._text
        self._at += 1
        cell: List[str] = []
        while True:
            if self._at >= len(text):
                raise _CsvError(record_line, column, "the quoted cell never ends")
            c = text[self._at]
            self._at += 1
            if c == '"':
                if self._at < len(text) and text[self._at] == '"':
                    cell.append('"')
                    self._at += 1
                    continue
                break
            # A CR LF inside the cell is one line end, counted at its LF.
            if c == "\n" or (c == "\r" and not text.startswith("\n", self._at)):
                self._line += 1
            cell.append(c)
        self._skip_blanks()
        if not self._at_cell_end():
            raise _CsvError(self._line, column, "text after the closing quote (a quote inside a quoted cell is doubled)")
        return "".join(cell)


def _refuse(line: int, column: int, heading: str, why: str) -> InventoryError:
    return InventoryError(f"inventory line {line}, column {column} ({heading}): {why}")


def _heading(columns: Sequence[str], column: int) -> str:
    return columns[column - 1] if column <= len(columns) else "none"


def _header(cells: Sequence[str], line: int) -> List[str]:
    columns: List[str] = []
    for at, heading in enumerate(cells):
        column = at + 1
        if (at == 0 and heading != "name") or (at == 1 and heading != "reader"):
            raise _refuse(line, column, heading, "the header starts with name,reader")
        if at >= 2 and heading != "addr" and heading not in _SETTINGS_BY_HEADING:
            raise _refuse(line, column, heading,
                          "unknown column (addr, mac, ip, mask, gateway, value16, dest-ip, dest-port)")
        if heading in columns:
            raise _refuse(line, column, heading, "column named twice")
        columns.append(heading)
    if len(columns) < 2:
        raise _refuse(line, 2, "reader", "missing column: the header starts with name,reader")
    return columns


def _entry(cells: Sequence[str], columns: Sequence[str], line: int, default_addr: int,
           lines_by_name: Dict[str, int]) -> InventoryEntry:
    name = reader = ""
    link: Optional[Target] = None
    addr = default_addr
    settings: Dict[str, SettingValue] = {}
    for at, cell in enumerate(cells):
        heading, column = columns[at], at + 1
        if heading == "name":
            if not cell:
                raise _refuse(line, column, heading, "empty name")
            if cell in lines_by_name:
                raise _refuse(line, column, heading, f'duplicate name "{cell}" (first on line {lines_by_name[cell]})')
            name = cell
            continue
        if heading == "reader" and not cell:
            raise _refuse(line, column, heading, "empty reader")
        if not cell:
            continue
        try:
            if heading == "reader":
                reader, link = cell, parse_name(cell)
            elif heading == "addr":
                addr = parse_number(cell, 0, 255, "reader address")
            else:
                key, read = _SETTINGS_BY_HEADING[heading]
                settings[key] = read(cell, heading)
        except ValueError as error:
            raise _refuse(line, column, heading, str(error)) from None
    assert link is not None  # the reader column is always there and never empty
    order = [key for _, key, _ in SETTINGS_COLUMNS]
    settings = dict(sorted(settings.items(), key=lambda item: order.index(item[0])))
    return InventoryEntry(name, reader, link, addr, settings, line)


def parse_inventory(text: str, default_addr: int = ANY_ADDRESS) -> List[InventoryEntry]:
    """The readers of an inventory *text*, in file order; *default_addr* where a record gives no
    address. Raises :class:`InventoryError`."""
    header: Optional[List[str]] = None
    entries: List[InventoryEntry] = []
    lines_by_name: Dict[str, int] = {}
    reader = _CsvReader(text)
    while True:
        known: Sequence[str] = header if header is not None else _PLAIN_COLUMNS
        try:
            record = reader.next()
        except _CsvError as error:
            raise _refuse(error.line, error.column, _heading(known, error.column), error.why) from None
        if record is None:
            break
        line, cells = record
        for at, cell in enumerate(cells):
            if "\0" in cell:
                raise _refuse(line, at + 1, _heading(known, at + 1), "the cell holds a NUL character")
        if header is None and not entries and cells[0] == "name":
            header = _header(cells, line)
            continue
        columns: Sequence[str] = header if header is not None else _PLAIN_COLUMNS
        # A spreadsheet pads its rows with empty cells to its widest row: those say nothing.
        while len(cells) > len(columns) and not cells[-1]:
            cells.pop()
        if len(cells) > len(columns):
            raise _refuse(line, len(columns) + 1, "none",
                          "more cells than the header names" if header is not None
                          else "more than name,reader,addr (a header names further columns)")
        if len(cells) < 2:
            raise _refuse(line, 2, "reader", "missing column")
        if header is not None and len(cells) < len(columns):
            raise _refuse(line, len(cells) + 1, columns[len(cells)], "missing column (leave the cell empty instead)")
        entry = _entry(cells, columns, line, default_addr, lines_by_name)
        lines_by_name[entry.name] = line
        entries.append(entry)
    if not entries:
        raise InventoryError("inventory: no readers in it")
    return entries


def settings_for_reader(cells: Mapping[str, SettingValue], given: Mapping[str, SettingValue]) -> Dict[str, SettingValue]:
    """What one reader gets: its inventory *cells*, the values *given* for the run over them
    (an option, a task's option, Ansible's -e beats the cell of the same setting; a cell applies
    where nothing is given for it), both by the keys of :data:`SETTINGS_COLUMNS`, in its order."""
    keys = [key for _, key, _ in SETTINGS_COLUMNS]
    merged = dict(cells)
    merged.update(given)
    return {key: merged[key] for key in keys if key in merged}
