/*
 * read_settings.c - connect to a reader over TCP and print its firmware version and network
 * settings: the MAC address, the IP block and where the reader sends its data.
 *
 *   cc read_settings.c $(pkg-config --cflags --libs quennet) -o read_settings
 *   ./read_settings 127.0.0.1 4001
 */
#include <quennet/quennet.h>

#include <stdio.h>
#include <stdlib.h>

enum { kAnyReader = 255 };

static int report(const char* step, int rc) {
  if (rc != QUENNET_OK) fprintf(stderr, "%s: %s (%d)\n", step, Quennet_ResultText(rc), rc);
  return rc;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s IP PORT\n", argv[0]);
    return 2;
  }
  printf("quennet %s\n", QUENNET_VERSION_STRING);

  QuennetHandle sock = 0;
  int rc = report("connect", Socket_ConnectSocket(&sock, argv[1], atoi(argv[2])));

  unsigned char major = 0, minor = 0;
  if (rc == QUENNET_OK) rc = report("version", Config_GetLocatorVersion(0, sock, &major, &minor, kAnyReader));
  if (rc == QUENNET_OK) printf("firmware    V%u.%u\n", major, minor);

  unsigned char mac[QUENNET_PARAM_MAC_SIZE];
  if (rc == QUENNET_OK)
    rc = report("MAC", Parameter_GetReader(0, sock, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, mac, kAnyReader));
  if (rc == QUENNET_OK)
    printf("mac         %02X%02X%02X%02X%02X%02X\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);

  unsigned char ip[4], mask[4], gateway[4], value16[2];
  if (rc == QUENNET_OK)
    rc = report("network", Config_GetIntrnetAccess(0, sock, ip, mask, gateway, value16, kAnyReader));
  if (rc == QUENNET_OK) {
    printf("ip          %u.%u.%u.%u\n", ip[0], ip[1], ip[2], ip[3]);
    printf("mask        %u.%u.%u.%u\n", mask[0], mask[1], mask[2], mask[3]);
    printf("gateway     %u.%u.%u.%u\n", gateway[0], gateway[1], gateway[2], gateway[3]);
    printf("value16     %u\n", value16[0] * 256u + value16[1]);
  }

  /* The destination: 4 address bytes, then the port, low byte first. */
  unsigned char dest[QUENNET_PARAM_DESTINATION_SIZE];
  if (rc == QUENNET_OK)
    rc = report("destination", Parameter_GetReader(0, sock, QUENNET_PARAM_DESTINATION,
                                                   QUENNET_PARAM_DESTINATION_SIZE, dest, kAnyReader));
  if (rc == QUENNET_OK) {
    printf("destination %u.%u.%u.%u\n", dest[0], dest[1], dest[2], dest[3]);
    printf("dest-port   %u\n", dest[4] + 256u * dest[5]);
  }

  /* The socket is stored as soon as it exists, so it is closed after a failed connect too. */
  if (sock != 0) Socket_CloseSocket(sock);
  return rc == QUENNET_OK ? 0 : 1;
}
