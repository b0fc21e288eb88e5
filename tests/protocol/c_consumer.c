/* The public header compiles as C and the shared library links into a C program. */
#include <quennet/quennet.h>

#include <stdio.h>
#include <string.h>

/* Failed checks are counted instead of ending the program, so one run reports all the mismatches;
   main turns a nonzero count into exit status 1. */
static int failures = 0;

static void expect_int(const char* what, int got, int want) {
  if (got != want) {
    fprintf(stderr, "%s: got %d, want %d\n", what, got, want);
    ++failures;
  }
}

int main(void) {
  QuennetHandle handle = 0;
  unsigned char frame[5] = {0x0A, 0xFF, 0x02, 0x22, 0x00};
  unsigned char reply[1024];

  expect_int("Socket_CloseSocket(0)", Socket_CloseSocket(0), QUENNET_ERR_NO_HANDLE);
  expect_int("Serial_CloseSeries(0)", Serial_CloseSeries(0), QUENNET_ERR_NO_HANDLE);
  expect_int("Socket_ConnectSocket(NULL text)", Socket_ConnectSocket(&handle, NULL, 100),
             QUENNET_ERR_ARGUMENT);
  /* Handle 7 was not opened here, yet the argument error is expected, not the missing-handle one:
     a length of 4, one less than the five-byte array, has to be refused first. */
  expect_int("Serial_SendAndRecv(short frame)", Serial_SendAndRecv(7, frame, reply, 4),
             QUENNET_ERR_ARGUMENT);
  /* The refused connect above must not have written through its handle pointer. */
  expect_int("handle untouched", (int)handle, 0);
  {
    /* The records are plain structs in C. */
    ReaderTime time = {1, 2, 3, 4, 5, 6, 7};
    hComSocket link = {0, 0};
    unsigned char status = 0xA5;
    expect_int("ReaderTime size", (int)sizeof time, 7);
    /* Seven one-byte fields without padding; the record is passed by value, so C callers and the
       library must agree on this layout. */
    expect_int("Config_SetReaderTime without a link", Config_SetReaderTime(link.hCom, link.sock, time, 255),
               QUENNET_ERR_LINK_CHOICE);
    /* Two nonzero handles are as wrong as none: a command needs exactly one link, and the refusal
       must leave status alone. */
    expect_int("Activty_GetReaderStatus with both links", Activty_GetReaderStatus(7, 8, &status, 255),
               QUENNET_ERR_LINK_CHOICE);
    expect_int("status untouched", status, 0xA5);
  }
  {
    /* Where parameter memory keeps the settings: constants a C program can size buffers with. */
    unsigned char mac[QUENNET_PARAM_MAC_SIZE] = {0};
    unsigned char destination[QUENNET_PARAM_DESTINATION_SIZE];
    expect_int("MAC buffer", (int)sizeof mac, 6);
    /* Four address bytes followed by a two-byte port. */
    expect_int("destination buffer", (int)sizeof destination, 4 + 2);
    expect_int("the destination follows the MAC", QUENNET_PARAM_MAC + QUENNET_PARAM_MAC_SIZE,
               QUENNET_PARAM_DESTINATION);
    expect_int("Parameter_GetReader without a link",
               Parameter_GetReader(0, 0, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, mac, 255), QUENNET_ERR_LINK_CHOICE);
  }
  if (strcmp(Quennet_ResultText(QUENNET_ERR_CHECKSUM), "reply checksum wrong") != 0) {
    fprintf(stderr, "unexpected text for 401: %s\n", Quennet_ResultText(QUENNET_ERR_CHECKSUM));
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
