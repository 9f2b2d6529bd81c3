#!/usr/bin/env python3
"""Checks the help pages as the build lays them out beside the programs.

    check_help.py SOURCE_DIR PROGRAM_DIR

- every help topic the windows open (OpenHelpTopic calls and help topic constants in
  src/ui) and every plug-in's help context (asked of the built .plu files themselves)
  has its anchor topic-N in help/index.html and its page topic-N.html that moves on there;
- every link inside the pages leads to an anchor or a page that exists;
- the pages fetch nothing from outside (they are read offline, from the program folder).
"""

import ctypes
import html.parser
import pathlib
import re
import sys

# A literal topic number given to OpenHelpTopic, or held by a name that says it is one
# (generalHelpTopic = 16, helpTopic{10}, HelpTopic::Scheduling = 10).
TOPIC_PATTERNS = [
    re.compile(r"OpenHelpTopic\(\s*(\d+)\s*\)"),
    re.compile(r"\w*[Hh]elp(?:Topic|Context)\w*\s*(?:=|\{|\()\s*(\d+)"),
]


def refresh_tag(topic):
    return f'<meta http-equiv="refresh" content="0; url=index.html#topic-{topic}">'


def read_or_empty(path):
    return path.read_text(encoding="utf-8") if path.is_file() else ""


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids = set()
        self.links = []
        self.fetches = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])
        for name in ("src", "data"):
            if name in attrs:
                self.fetches.append(attrs[name])
        if tag == "link" and "href" in attrs:
            self.fetches.append(attrs["href"])


def topics_in_sources(source_dir):
    found = {}
    for path in sorted((source_dir / "src/ui").glob("*")):
        if path.suffix not in (".cpp", ".h", ".ui"):
            continue
        for pattern in TOPIC_PATTERNS:
            for match in pattern.finditer(path.read_text(encoding="utf-8")):
                found.setdefault(int(match.group(1)), path.name)
    return found


def plugin_help_contexts(program_dir):
    found = {}
    for plugin in sorted(program_dir.glob("*.plu")):
        library = ctypes.CDLL(str(plugin), mode=ctypes.RTLD_LOCAL)
        library.PluginHelpContext.restype = ctypes.c_int32
        found[library.PluginHelpContext()] = plugin.name
    return found


def is_outside(reference):
    return re.match(r"^[a-z][a-z0-9+.-]*:|^//", reference, re.I) is not None


def main():
    source_dir, program_dir = map(pathlib.Path, sys.argv[1:3])
    help_dir = program_dir / "help"
    failures = []

    pages = {}
    for path in sorted(help_dir.glob("*.html")):
        page = Page()
        page.feed(path.read_text(encoding="utf-8"))
        pages[path.name] = page
    if "index.html" not in pages:
        print(f"FAIL: no {help_dir}/index.html")
        return 1

    wanted = topics_in_sources(source_dir)
    # Topic 0 opens the contents, without an anchor; 16 is the settings page's own.
    if 16 not in wanted:
        failures.append("the settings page's topic 16 was not found in src/ui: the scan is broken")
    wanted.update(plugin_help_contexts(program_dir))
    for topic, origin in sorted(wanted.items()):
        if topic > 0 and f"topic-{topic}" not in pages["index.html"].ids:
            failures.append(f"topic {topic} (from {origin}) has no anchor topic-{topic} in index.html")
        # Openers drop a file: URL's fragment: the topic's own page moves on to its section.
        topic_page = help_dir / f"topic-{topic}.html"
        if topic > 0 and refresh_tag(topic) not in read_or_empty(topic_page):
            failures.append(f"topic {topic} (from {origin}) has no {topic_page.name} "
                            f"that moves on to index.html#topic-{topic}")

    for name, page in pages.items():
        for link in page.links:
            if is_outside(link):
                continue
            target, _, anchor = link.partition("#")
            target_page = pages.get(target or name)
            if target_page is None:
                failures.append(f"{name}: link {link} leads to a missing page")
            elif anchor and anchor not in target_page.ids:
                failures.append(f"{name}: link {link} leads to a missing anchor")
        for reference in page.fetches:
            if is_outside(reference):
                failures.append(f"{name}: fetches {reference} from outside")
            elif not (help_dir / reference).is_file():
                failures.append(f"{name}: {reference} is missing")
    for sheet in help_dir.glob("*.css"):
        if re.search(r"@import|url\(", sheet.read_text(encoding="utf-8")):
            failures.append(f"{sheet.name}: loads other files")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        topics = ", ".join(str(t) for t in sorted(wanted) if t > 0)
        print(f"help pages: anchors for topics {topics}; links and resources all local")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
