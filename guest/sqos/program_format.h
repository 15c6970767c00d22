/* sqos's program files: what `sqasm --relocatable` and `sqcc --os` write
   and sqos's loader reads. Plain constants, for C on the guest (sqcc) and
   on the host (C and C++).

   A program file is, in this order, with every word 64-bit big-endian:

     header   eight words:
                0  program_magic
                1  program_format_version
                2  the image's size in bytes
                3  the entry point's offset in the image
                4  the offset of the program's request word
                5  the offset of the loader's parameter block
                6  the number of relocations
                7  the size in bytes of the packed image
     packed image
              the program's bytes, linked at address 0 (its zero-filled
              storage included), as tokens: a byte c below 0x80 and c + 1
              bytes to take as they are; or a byte c of 0x80 or more and
              two bytes d (big-endian, 1 or more): c - 0x80 +
              program_copy_min bytes copied one by one from d bytes back
              in what is unpacked so far (so a copy may repeat its own
              bytes: a run of zeros is a zero and a copy from 1 back)
     relocations
              the offsets in the image of the words that hold an address
              in the program, in increasing order, each as its distance
              from the end of the word before (from 0 for the first), in
              base 128: most significant digit first, each digit a byte,
              0x80 added to every digit but the last

   The disk gives sqos a byte per command, so a program file is kept small:
   compiled code is mostly small numbers, with long runs of zero bytes and
   instructions that repeat.

   Nothing follows the relocations. Loading the program at address base
   means unpacking the image to base, adding base to each word the
   relocations name, filling in the parameter block and starting a core at
   base + entry. Every other word of the image is a number and stays as it
   is (the machine's own addresses, such as its device registers, among
   them).

   A file is well formed only when: the magic and version are these; the
   packed image unpacks to exactly the image's size, with no copy from
   before its start; the relocations fill the rest of the file exactly,
   each word wholly inside the image; the entry point lies inside the
   image; the request block and the parameter block
   (program_request_bytes and program_parameter_bytes) lie inside the
   image. Words may lie at any byte offset.

   The request block: the request word, then the round word. The program
   asks for a service as the console's protocol does (core/memory_map.h):
   it writes console_request_tag plus the address of a record (ack 1, a
   console_kind_... kind, an operand) into its request word and waits
   until the ack is 0; the server clears the request word and counts the
   round word after each look at it. The kinds and their operands are the
   console's: bytes, strings, exit (the server then stops the program's
   core: it never returns), read, the file and clock requests, and the
   program's arguments.

   The parameter block, filled in by the loader before the program starts:
     word 0  the region's end: the first address past the memory the
             program may use; its arguments are laid out in the top
             program_argument_bytes of it and its stack grows down from
             there
     word 1  the heap's end: malloc's blocks stay below it; the stack may
             grow down to it. At least the image's end plus 8, at most the
             region's end less program_argument_bytes.

   sqasm --relocatable takes the three offsets from the labels
   program_entry_label (the entry point; offset 0 without it),
   program_request_label and program_parameters_label. */
#ifndef SQOS_PROGRAM_FORMAT_H
#define SQOS_PROGRAM_FORMAT_H

#define program_magic 0x5351505247000000LL /* "SQPRG" and three zero bytes */
#define program_format_version 2
#define program_header_words 8
#define program_header_bytes (8 * program_header_words)

/* The header's words, by index. */
#define program_header_magic 0
#define program_header_version 1
#define program_header_image_size 2
#define program_header_entry 3
#define program_header_request 4
#define program_header_parameters 5
#define program_header_relocations 6
#define program_header_packed_size 7

/* The shortest copy in a packed image. */
#define program_copy_min 3

#define program_request_bytes 16   /* request word, round word */
#define program_parameter_bytes 16 /* region end, heap end */
#define program_parameter_region_end 0
#define program_parameter_heap_end 8

/* Room at the top of the region for the program's arguments (argv's
   pointers and strings): the C library's start-up offers this much. */
#define program_argument_bytes 0x10000

#define program_entry_label "__program_entry"
#define program_request_label "__program_request"
#define program_parameters_label "__program_parameters"

#endif
