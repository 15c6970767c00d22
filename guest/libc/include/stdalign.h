#ifndef _STDALIGN_H
#define _STDALIGN_H
/* _Alignas is accepted and has no effect: objects are aligned to their
   type, words to 8 bytes. */
#define alignas _Alignas
#define alignof _Alignof
#define __alignas_is_defined 1
#define __alignof_is_defined 1
#endif
