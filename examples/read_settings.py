#!/usr/bin/python3
"""Connect to a reader over TCP and print its firmware version and network settings.

    python3 read_settings.py 127.0.0.1 4001
"""

import sys

import quennet


def main() -> int:
    if len(sys.argv) != 3:
        print(f"usage: {sys.argv[0]} IP PORT", file=sys.stderr)
        return 2
    try:
        with quennet.connect(f"tcp:{sys.argv[1]}:{sys.argv[2]}") as reader:
            print(f"firmware    V{reader.version()}")
            settings = reader.settings()
    except quennet.QuennetError as error:
        print(error, file=sys.stderr)
        return 1
    print(f"mac         {settings.mac_text}")
    print(f"ip          {settings.network.ip}")
    print(f"mask        {settings.network.mask}")
    print(f"gateway     {settings.network.gateway}")
    print(f"value16     {settings.network.value16}")
    print(f"destination {settings.destination_ip}")
    print(f"dest-port   {settings.destination_port}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
