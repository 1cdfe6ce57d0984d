"""Whole-file reads and writes for the Python tools, as Platform/Base/WholeFile
does them for the C++ ones: whatever sits at a path that should hold a file
(a folder, a FIFO, a device, a link that leads nowhere or round in a
circle, a file too large to hold, bytes that are not text, JSON nested past
reason or of another shape than asked) ends the tool with one line naming
the file on the standard error and exit code 1, never a traceback, and never
a wait for a writer that does not come.

    sys.path.insert(0, <Tools/ToolFiles>); import tool_files
    text = tool_files.read_text(path, "survey.py")
    data = tool_files.read_json(path, "survey.py", dict)
    tool_files.write_text(path, text, "survey.py")

A write goes to a temporary file beside the target, which then takes its
place: a reader never sees half a file, and a failed write leaves the old
one as it was.
"""

import errno
import json
import os
import stat
import sys

# Far beyond any file the tools read whole; a caller may give its own.
DEFAULT_LIMIT = 64 << 20
# Deeper than any settings or report the tools read; Python's own parser
# would end in a recursion error (a traceback) not far beyond it.
MAX_NESTING = 200


class FileProblem(Exception):
    """Why a file cannot be used, as the rest of a sentence that begins with
    its path ("is not a regular file (a FIFO)")."""

    def __init__(self, path, problem):
        super().__init__("%s %s" % (path, problem))
        self.path = path
        self.problem = problem


def describe_bytes(count):
    if count < 1024:
        return "%d byte%s" % (count, "" if count == 1 else "s")
    value = float(count)
    for unit in ("KiB", "MiB", "GiB", "TiB"):
        value /= 1024.0
        if value < 1024.0 or unit == "TiB":
            return ("%.0f %s" if value >= 100.0 else "%.3g %s") % (value, unit)


def _kind(mode):
    if stat.S_ISDIR(mode):
        return "a folder"
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISSOCK(mode):
        return "a socket"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    return "of an unknown kind"


def read_bytes(path, limit=DEFAULT_LIMIT):
    """The bytes of the regular file at path, at most limit of them; raises
    FileProblem otherwise."""
    if not path:
        raise FileProblem(path, "is no path (an empty name)")
    try:
        # Without waiting: a FIFO with no writer would hold the open for ever.
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    except OSError as error:
        if error.errno == errno.ENOENT:
            raise FileProblem(path, "is missing") from None
        if error.errno == errno.ENOTDIR:
            raise FileProblem(path, "is missing (a file stands where a folder belongs on its way)") from None
        raise FileProblem(path, "could not be opened (%s)" % error.strerror) from None
    try:
        status = os.fstat(descriptor)
        if not stat.S_ISREG(status.st_mode):
            raise FileProblem(path, "is not a regular file (%s)" % _kind(status.st_mode))
        if status.st_size > limit:
            raise FileProblem(path, "is %s long; such a file may have at most %s" % (describe_bytes(status.st_size), describe_bytes(limit)))
        chunks = []
        total = 0
        while True:
            try:
                chunk = os.read(descriptor, 1 << 20)
            except OSError as error:
                raise FileProblem(path, "could not be read (%s)" % error.strerror) from None
            if not chunk:
                break
            total += len(chunk)
            if total > limit:
                raise FileProblem(path, "grew while it was read; such a file may have at most %s" % describe_bytes(limit))
            chunks.append(chunk)
        return b"".join(chunks)
    finally:
        os.close(descriptor)


def decode_text(path, data):
    """data as UTF-8 text; raises FileProblem for bytes that are not."""
    if b"\0" in data:
        raise FileProblem(path, "is not text (it holds a zero byte at offset %d)" % data.index(b"\0"))
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise FileProblem(path, "is not UTF-8 text (byte %d)" % error.start) from None


def _check_nesting(path, text):
    """Refuses JSON nested deeper than MAX_NESTING, counted outside strings,
    before Python's parser recurses into it."""
    depth = 0
    in_string = False
    escaped = False
    line = 1
    for character in text:
        if character == "\n":
            line += 1
        if in_string:
            if escaped:
                escaped = False
            elif character == "\\":
                escaped = True
            elif character == '"':
                in_string = False
        elif character == '"':
            in_string = True
        elif character in "[{":
            depth += 1
            if depth > MAX_NESTING:
                raise FileProblem(path, "is not JSON we read (line %d: nested more than %d deep)" % (line, MAX_NESTING))
        elif character in "]}":
            depth -= 1


def strip_comments(path, text):
    """text with each // comment to the end of its line and each /* */
    comment outside strings made blanks, lines kept (so that a parser's line
    numbers stay the file's): the player and the data tool read JSON
    with such comments, and so do the tools."""
    out = []
    at = 0
    length = len(text)
    in_string = False
    while at < length:
        character = text[at]
        if in_string:
            out.append(character)
            if character == "\\" and at + 1 < length:
                out.append(text[at + 1])
                at += 1
            elif character == '"':
                in_string = False
            at += 1
        elif character == '"':
            in_string = True
            out.append(character)
            at += 1
        elif text.startswith("//", at):
            end = text.find("\n", at)
            end = length if end < 0 else end
            out.append(" " * (end - at))
            at = end
        elif text.startswith("/*", at):
            end = text.find("*/", at + 2)
            if end < 0:
                raise FileProblem(path, "is not JSON (line %d: a /* comment runs to the end)" % (text.count("\n", 0, at) + 1))
            comment = text[at:end + 2]
            out.append("".join("\n" if c == "\n" else " " for c in comment))
            at = end + 2
        else:
            out.append(character)
            at += 1
    return "".join(out)


_SHAPES = {dict: "an object", list: "an array", str: "a string"}


class _NotJson(ValueError):
    pass


def _refuse_constant(name):
    raise _NotJson("%s is no number JSON has" % name)


def _finite_number(text):
    value = float(text)
    if value in (float("inf"), float("-inf")):
        raise _NotJson("%s is past the largest number" % text)
    return value


def _whole_number(text):
    # As the C++ side holds it: a whole number past 64 bits is a double
    # there (and past the largest double, refused); Python would make it an
    # int of any length, and past 4300 digits end in a traceback.
    if len(text.lstrip("-")) <= 20:
        value = int(text)
        if -(1 << 63) <= value < (1 << 64):
            return value
    return _finite_number(text)


def _object_once_each(pairs):
    value = {}
    for key, member in pairs:
        if key in value:
            raise _NotJson('the key "%s" is given twice in one object' % key)
        value[key] = member
    return value


def _check_whole_text(value):
    """Raises _NotJson for a text or key that holds half a surrogate pair
    ("\\ud83d" alone), which has no UTF-8."""
    if isinstance(value, str):
        try:
            value.encode("utf-8")
        except UnicodeEncodeError:
            raise _NotJson("a text holds half a surrogate pair (%r)" % value) from None
    elif isinstance(value, dict):
        for key, member in value.items():
            _check_whole_text(key)
            _check_whole_text(member)
    elif isinstance(value, list):
        for member in value:
            _check_whole_text(member)


def parse_json(path, text, shape=None, comments=False):
    """The JSON value text holds; raises FileProblem when it is none, is
    nested too deep, or is not of type shape (dict, list, ...) when given.
    The rule is the C++ side's, so that a file one side takes the other takes
    too, and a value the tools write back the player can read: a byte order
    mark may open it; a whole number past 64 bits is a double; a key given
    twice in one object, NaN, Infinity, a number past the largest double and
    half a surrogate pair are refused (Python's own parser takes them)."""
    if text.startswith("\ufeff"):
        text = text[1:]
    if comments:
        text = strip_comments(path, text)
    _check_nesting(path, text)
    try:
        value = json.loads(text, parse_constant=_refuse_constant, parse_float=_finite_number,
                           parse_int=_whole_number, object_pairs_hook=_object_once_each)
        _check_whole_text(value)
    except json.JSONDecodeError as error:
        raise FileProblem(path, "is not JSON (line %d: %s)" % (error.lineno, error.msg)) from None
    except _NotJson as error:
        raise FileProblem(path, "is not JSON (%s)" % error) from None
    except RecursionError:
        raise FileProblem(path, "is not JSON we read (nested too deep)") from None
    if shape is not None and not isinstance(value, shape):
        raise FileProblem(path, "holds %s, not %s" % (type(value).__name__, _SHAPES.get(shape, shape.__name__)))
    return value


def refuse(tool, problem):
    """Ends the tool with the problem's one line and exit code 1."""
    sys.stderr.write("%s: %s\n" % (tool, problem))
    sys.stderr.flush()
    sys.exit(1)


def read_text(path, tool, limit=DEFAULT_LIMIT):
    """The text of the file at path, or the tool ends with one line."""
    try:
        return decode_text(path, read_bytes(path, limit))
    except FileProblem as problem:
        refuse(tool, problem)


def read_json(path, tool, shape=None, limit=DEFAULT_LIMIT, comments=False):
    """The JSON value of the file at path (of type shape when given), or the
    tool ends with one line."""
    try:
        return parse_json(path, decode_text(path, read_bytes(path, limit)), shape, comments)
    except FileProblem as problem:
        refuse(tool, problem)


def check_output(path, devices=False):
    """Raises FileProblem unless path can take a regular file: a folder, a
    FIFO (whose open would wait for a reader) or a device there is refused
    (a character device, /dev/null say, taken when devices is true: a
    stream's output, never a whole file's), and so is a path whose folder is
    missing."""
    if not path:
        raise FileProblem(path, "is no path (an empty name)")
    try:
        status = os.stat(path)
    except FileNotFoundError:
        folder = os.path.dirname(path) or "."
        if not os.path.isdir(folder):
            raise FileProblem(path, "cannot be written (its folder %s is missing)" % folder) from None
        return
    except OSError as error:
        raise FileProblem(path, "cannot be written (%s)" % error.strerror) from None
    if not stat.S_ISREG(status.st_mode) and not (devices and stat.S_ISCHR(status.st_mode)):
        raise FileProblem(path, "cannot be written (it is %s)" % _kind(status.st_mode))


def write_bytes(path, data):
    """Writes data whole to path through a temporary file beside it; raises
    FileProblem when the path cannot be a regular file or is not writable."""
    check_output(path)
    temporary = "%s.%d.tmp" % (path, os.getpid())
    try:
        with open(temporary, "wb") as out:
            out.write(data)
        os.replace(temporary, path)
    except OSError as error:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise FileProblem(path, "cannot be written (%s)" % (error.strerror or error)) from None


def write_text(path, text, tool):
    """Writes text (UTF-8) whole to path, or the tool ends with one line."""
    try:
        write_bytes(path, text.encode("utf-8"))
    except FileProblem as problem:
        refuse(tool, problem)
