/* What handles stand for: the console, open files and the ends of pipes,
   each counted by the handles that name it. */
#include <errno.h>
#include <string.h>

#include "kernel.h"

/* The slot's index is the object number that handles store, and object_free marks a slot as
   unused; the table is shared by every process. */
struct object objects[max_objects];
static struct pipe pipes[max_pipes];

/* Takes the lowest free slot with one reference. It clears fs_handle, pipe and temporary so that
   no value from the slot's last use survives. Returns -ENFILE when every slot is taken. */
long object_new(long kind) {
    for (long k = 0; k < max_objects; k++) {
        struct object *o = &objects[k];
        if (o->kind == object_free) {
            o->kind = kind;
            o->references = 1;
            o->fs_handle = -1;
            o->pipe = 0;
            o->temporary = 0;
            return k;
        }
    }
    return -ENFILE;
}

/* Every extra handle naming the object adds one here; process_spawn adds three for a child, two of
   them for out. */
void object_reference(long object) { objects[object].references++; }

void object_release(long object) {
    struct object *o = &objects[object];
    /* Only the last release acts. A file is closed, and a temporary one is unlinked. A pipe slot
       becomes free only when neither end has an object left. */
    if (--o->references > 0) return;
    if (o->kind == object_file && fs) {
        sqfs_close(fs, (int)o->fs_handle);
        if (o->temporary) sqfs_unlink(fs, o->path);
    } else if (o->kind == object_pipe_read) {
        if (--o->pipe->readers == 0 && o->pipe->writers == 0) o->pipe->used = 0;
    } else if (o->kind == object_pipe_write) {
        if (--o->pipe->writers == 0 && o->pipe->readers == 0) o->pipe->used = 0;
    }
    o->kind = object_free;
}

long pipe_open(long *read_object, long *write_object) {
    struct pipe *p = 0;
    for (long k = 0; k < max_pipes && !p; k++)
        if (!pipes[k].used) p = &pipes[k];
    if (!p) return -ENFILE;
    long r = object_new(object_pipe_read);
    if (r < 0) return r;
    long w = object_new(object_pipe_write);
    if (w < 0) {
        /* The read object is marked free directly, since its pipe field is still 0 and a release
           would touch no pipe. */
        objects[r].kind = object_free;
        return w;
    }
    p->used = 1;
    p->readers = 1;
    p->writers = 1;
    p->head = 0;
    p->count = 0;
    objects[r].pipe = p;
    objects[w].pipe = p;
    *read_object = r;
    *write_object = w;
    return 0;
}

/* Up to count bytes out of the pipe, in at most two pieces (the ring's end
   and its start). */
static long pipe_read(struct pipe *p, char *buffer, long count) {
    /* An empty pipe gives -EAGAIN while some writer remains, and 0 (end of file) once none does. */
    if (p->count == 0) return p->writers > 0 ? -EAGAIN : 0;
    if (count > p->count) count = p->count;
    /* For example, with head at pipe_size-3 and 5 bytes wanted, 3 come from the ring's end and 2
       from its start, and head ends at 2. */
    long first = pipe_size - p->head;
    if (first > count) first = count;
    memcpy(buffer, p->data + p->head, first);
    memcpy(buffer + first, p->data, count - first);
    p->head += count;
    if (p->head >= pipe_size) p->head -= pipe_size;
    p->count -= count;
    return count;
}

static long pipe_write(struct pipe *p, const char *buffer, long count) {
    /* Writes may be partial: only as many bytes as there is room for, and -EAGAIN when the pipe is
       full. */
    if (p->readers == 0) return -EPIPE;
    long room = pipe_size - p->count;
    if (room == 0) return -EAGAIN;
    if (count > room) count = room;
    /* The free space starts count bytes after head, wrapped around the ring; the bytes are copied
       in up to two pieces, as in pipe_read. */
    long tail = p->head + p->count;
    if (tail >= pipe_size) tail -= pipe_size;
    long first = pipe_size - tail;
    if (first > count) first = count;
    memcpy(p->data + tail, buffer, first);
    memcpy(p->data, buffer + first, count - first);
    p->count += count;
    return count;
}

long object_read(long object, char *buffer, long count) {
    struct object *o = &objects[object];
    if (o->kind == object_console) return console_read(buffer, count);
    if (o->kind == object_pipe_read) return pipe_read(o->pipe, buffer, count);
    if (o->kind == object_file) return sqfs_read(fs, (int)o->fs_handle, buffer, count);
    return -EBADF;
}

long object_write(long object, const char *buffer, long count) {
    struct object *o = &objects[object];
    if (o->kind == object_console) {
        /* Console output reports every byte as written. */
        console_write(buffer, count);
        return count;
    }
    if (o->kind == object_pipe_write) return pipe_write(o->pipe, buffer, count);
    if (o->kind == object_file) return sqfs_write(fs, (int)o->fs_handle, buffer, count);
    return -EBADF;
}
