#!/usr/bin/env python3
"""Reads the console's JSON with Python's own parser and checks it.

json_check.py strings              one JSON array of strings on standard input:
                                   each string's UTF-8 bytes in hex, a line each
json_check.py lines SCHEMA          one JSON object per line, each valid against
                                   SCHEMA; prints each back in a sorted form
json_check.py document SCHEMA      one JSON document, valid against SCHEMA;
                                   prints it back in a sorted form, then each
                                   item of its arrays as "key<TAB>item", each
                                   followed by the items of its own arrays as
                                   "key.inner<TAB>item"

The bytes must be strict UTF-8 without raw control characters. A schema
keyword this checker does not know fails the check, so that a schema never
claims more than was checked.
"""
import json
import re
import sys

KNOWN = {"$schema", "$id", "title", "description", "$defs", "type", "properties",
         "required", "additionalProperties", "items", "enum", "const", "pattern",
         "minimum", "maximum", "$ref", "oneOf"}
TYPES = {
    "object": lambda v: isinstance(v, dict),
    "array": lambda v: isinstance(v, list),
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "boolean": lambda v: isinstance(v, bool),
    "null": lambda v: v is None,
}


def errors(value, schema, root, where):
    unknown = set(schema) - KNOWN
    if unknown:
        yield f"{where}: schema keywords not checked: {sorted(unknown)}"
    if "$ref" in schema:
        target = root
        for part in schema["$ref"].lstrip("#/").split("/"):
            target = target[part]
        yield from errors(value, target, root, where)
    if "oneOf" in schema:
        matching = [s for s in schema["oneOf"] if not list(errors(value, s, root, where))]
        if len(matching) != 1:
            yield f"{where}: matches {len(matching)} of oneOf, not 1"
    if "type" in schema:
        kinds = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
        if not any(TYPES[k](value) for k in kinds):
            yield f"{where}: {value!r} is not {schema['type']}"
            return
    if "const" in schema and value != schema["const"]:
        yield f"{where}: {value!r} is not {schema['const']!r}"
    if "enum" in schema and value not in schema["enum"]:
        yield f"{where}: {value!r} not in {schema['enum']}"
    if "pattern" in schema and isinstance(value, str) and not re.search(schema["pattern"], value):
        yield f"{where}: {value!r} does not match {schema['pattern']}"
    if "minimum" in schema and isinstance(value, int) and value < schema["minimum"]:
        yield f"{where}: {value} below {schema['minimum']}"
    if "maximum" in schema and isinstance(value, int) and value > schema["maximum"]:
        yield f"{where}: {value} above {schema['maximum']}"
    if isinstance(value, dict):
        for key in schema.get("required", []):
            if key not in value:
                yield f"{where}: {key} missing"
        properties = schema.get("properties", {})
        for key, item in value.items():
            if key in properties:
                yield from errors(item, properties[key], root, f"{where}.{key}")
            elif schema.get("additionalProperties", True) is False:
                yield f"{where}: {key} not in the schema"
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            yield from errors(item, schema["items"], root, f"{where}[{i}]")


def parse(raw):
    if re.search(rb"[\x00-\x1f]", raw.replace(b"\n", b"")):
        sys.exit("raw control byte in the JSON text")
    return json.loads(raw.decode("utf-8", errors="strict"))


def checked(value, schema):
    found = list(errors(value, schema, schema, "$"))
    if found:
        sys.exit("\n".join(found) + "\nin " + json.dumps(value))
    return json.dumps(value, sort_keys=True)


def main():
    mode = sys.argv[1]
    raw = sys.stdin.buffer.read()
    if mode == "strings":
        for text in parse(raw):
            print(text.encode("utf-8").hex().upper())
        return
    with open(sys.argv[2], encoding="utf-8") as f:
        schema = json.load(f)
    if mode == "lines":
        if raw and not raw.endswith(b"\n"):
            sys.exit("the last record has no line end")
        for line in raw.split(b"\n")[:-1]:
            print(checked(parse(line), schema))
    else:
        document = parse(raw)
        print(checked(document, schema))
        for key, value in document.items():
            if isinstance(value, list):
                for item in value:
                    print(key + "\t" + json.dumps(item, sort_keys=True))
                    for inner, items in item.items() if isinstance(item, dict) else []:
                        if isinstance(items, list):
                            for each in items:
                                print(key + "." + inner + "\t" + json.dumps(each, sort_keys=True))


main()
