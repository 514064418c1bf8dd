"""The game's configuration below config/<version>/game.ini."""

import configparser
import dataclasses
import pathlib


class ConfigError(Exception):
    """The configuration is missing or does not say what the translation needs."""


@dataclasses.dataclass
class GameConfig:
    title: str
    serial: str
    symbols: dict[int, str]  # function address -> name


def _symbol(address: str, name: str, path: pathlib.Path) -> tuple[int, str]:
    # Names end up in C++ strings and comments, so only plain identifiers pass.
    if not (name.isascii() and name.isidentifier()):
        raise ConfigError(f"{path}: the symbol name {name!r} is not an identifier")
    try:
        return int(address, 0), name
    except ValueError:
        raise ConfigError(f"{path}: {address!r} is not an address") from None


def load(folder: pathlib.Path) -> GameConfig:
    path = folder / "game.ini"
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keep the case of symbol names
    if not parser.read(path, encoding="utf-8"):
        raise ConfigError(f"there is no game configuration {path}")
    try:
        game = parser["game"]
        title, serial = game["title"], game["serial"]
    except KeyError as missing:
        raise ConfigError(f"{path} has no {missing}") from None
    if not title.isprintable():
        raise ConfigError(f"{path}: the title must be printable text")
    symbols = parser["symbols"] if parser.has_section("symbols") else {}
    return GameConfig(title, serial, dict(_symbol(a, n, path) for a, n in symbols.items()))
