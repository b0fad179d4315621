// Called with each text message the socket delivers (final is false), and once with "" and true
// when the session ends. Return true to end the session. What you write with out() becomes the
// node's output; console.log() writes to the session's console; socket.send(text, seconds)
// sends a text message after a delay. Data of the nodes linked to the Aux input is in the global
// named by each node's id, and the selected configuration's variables are in `env`.
function exit(message, final) {
    if (final)
        return true;
    console.log(summary(message));
    out(message + "\n");
    return false;
}

// The first line of a message, at most 200 characters of it, and its length when that is not
// all of it: a large message would bury everything else in the console.
function summary(message) {
    var head = message.slice(0, 200);
    var lineEnd = head.search(/\r|\n/);
    if (lineEnd !== -1)
        head = head.slice(0, lineEnd);
    if (head.length === message.length)
        return message;
    return head + "… (" + message.length + " characters)";
}
