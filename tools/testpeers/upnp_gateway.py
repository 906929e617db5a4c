#!/usr/bin/python3
"""The test UPnP Internet gateway on 127.0.0.1: SSDP answers, the device description over HTTP
and SOAP control of one WAN connection service, with port mappings kept in memory.

Prints "READY port=N control=M" and ends when standard input closes. Port N takes the SSDP
searches (UDP) and HTTP (TCP) alike; a second HTTP listener stands for the other host a
description's URLBase may name. Each HTTP answer closes its connection.

The control port takes JSON lines and answers each with one JSON line:
  {"cmd": "script", ...}  sets the behaviour and forgets the log and the mappings; fields:
      "service":   "ip" (WANIPConnection:1, the default) or "ppp" (only WANPPPConnection:1)
      "conflicts": AddPortMapping requests answered with error 718 before one succeeds
      "urlbase":   true: the description's URLBase names the second listener, ending in "/",
                   and only that listener answers SOAP, on "/base" + the control path
      "silent":    "ssdp" (searches go unanswered) or "http" (connections are read, never
                   answered)
      "external":  the external address GetExternalIPAddress reports ("203.0.113.7")
      "location":  the search reply's LOCATION text instead of this gateway's description URL
  {"cmd": "log"}  -> {"searches": [TEXT, ...], "requests": [{"listener": "main"|"other",
                     "method", "path", "host", "action", "service", "port", "code"}, ...],
                     "mappings": [PORT, ...]}
"""
import json
import re
import socket
import sys
import threading

LOCK = threading.Lock()
CONTROL_PATH = {"ip": "/ctl/IPConn", "ppp": "/ctl/PPPConn"}
SERVICE = {"ip": "WANIPConnection:1", "ppp": "WANPPPConnection:1"}
SOAP_PREFIX = "urn:schemas-upnp-org:service:"

state = {}
ports = {}


def reset(script):
    state.clear()
    state.update({"service": script.get("service", "ip"), "conflicts": int(script.get("conflicts", 0)),
                  "urlbase": bool(script.get("urlbase", False)), "silent": script.get("silent", ""),
                  "external": script.get("external", "203.0.113.7"), "location": script.get("location"),
                  "searches": [], "requests": [],
                  "mappings": []})


def description():
    service = SERVICE[state["service"]]
    base = "<URLBase>http://127.0.0.1:%d/base/</URLBase>\r\n" % ports["other"] if state["urlbase"] else ""
    # A service listed before the connection service has its own control URL: the client must
    # take the one that follows its service type.
    return ("<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n" + base +
            "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>\r\n"
            "<serviceList><service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
            "<controlURL>/ctl/L3F</controlURL></service></serviceList>\r\n"
            "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>\r\n"
            "<serviceList><service><serviceType>" + SOAP_PREFIX + service + "</serviceType>\r\n"
            "<serviceId>urn:upnp-org:serviceId:WANConn1</serviceId>\r\n"
            "<controlURL>" + CONTROL_PATH[state["service"]] + "</controlURL>\r\n"
            "<eventSubURL>/evt/Conn</eventSubURL><SCPDURL>/Conn.xml</SCPDURL></service></serviceList>\r\n"
            "</device></deviceList></device>\r\n</root>\r\n")


def soap_answer(action, service, body):
    return ("<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<s:Body><u:%sResponse xmlns:u=\"%s%s\">%s</u:%sResponse></s:Body></s:Envelope>\r\n"
            % (action, SOAP_PREFIX, service, body, action))


def soap_error(code, text):
    return ("<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
            "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>%d</errorCode>"
            "<errorDescription>%s</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>\r\n"
            % (code, text))


def tag(body, name):
    m = re.search("<%s>([^<]*)</%s>" % (name, name), body)
    return m.group(1) if m else ""


def soap(listener, path, headers, body, entry):
    """(status, text) of one control request."""
    wanted = ("/base" if state["urlbase"] else "") + CONTROL_PATH[state["service"]]
    want_listener = "other" if state["urlbase"] else "main"
    action_header = headers.get("soapaction", "").strip("\"")
    service, _, action = action_header.partition("#")
    service = service[len(SOAP_PREFIX):] if service.startswith(SOAP_PREFIX) else service
    entry.update({"action": action, "service": service})
    if listener != want_listener or path != wanted:
        return 404, "Not Found"
    if service != SERVICE[state["service"]]:
        return 500, soap_error(401, "Invalid Action")
    if action == "GetExternalIPAddress":
        return 200, soap_answer(action, service, "<NewExternalIPAddress>%s</NewExternalIPAddress>" % state["external"])
    port = int(tag(body, "NewExternalPort") or "0")
    entry["port"] = port
    if action == "AddPortMapping":
        if state["conflicts"] > 0:
            state["conflicts"] -= 1
            return 500, soap_error(718, "ConflictInMappingEntry")
        if tag(body, "NewProtocol") != "UDP" or not tag(body, "NewInternalClient"):
            return 500, soap_error(402, "Invalid Args")
        state["mappings"].append(port)
        return 200, soap_answer(action, service, "")
    if action == "DeletePortMapping":
        if port not in state["mappings"]:
            return 500, soap_error(714, "NoSuchEntryInArray")
        state["mappings"].remove(port)
        return 200, soap_answer(action, service, "")
    return 500, soap_error(401, "Invalid Action")


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0") or "0")
    while len(body) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        body += chunk
    parts = lines[0].split(" ")
    return (parts[0], parts[1] if len(parts) > 1 else "", headers, body.decode("latin-1"))


def http_link(conn, listener):
    with conn:
        request = read_request(conn)
        if request is None:
            return
        method, path, headers, body = request
        with LOCK:
            entry = {"listener": listener, "method": method, "path": path, "host": headers.get("host", "")}
            state["requests"].append(entry)
            if state["silent"] == "http":
                status, text = None, ""
            elif method == "GET" and path == "/rootDesc.xml" and listener == "main":
                status, text = 200, description()
            elif method == "POST":
                status, text = soap(listener, path, headers, body, entry)
            else:
                status, text = 404, "Not Found"
            entry["code"] = status
        if status is None:
            while conn.recv(4096):
                pass
            return
        reason = {200: "OK", 404: "Not Found", 500: "Internal Server Error"}[status]
        payload = text.encode()
        conn.sendall(("HTTP/1.1 %d %s\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\n"
                      "Content-Length: %d\r\n\r\n" % (status, reason, len(payload))).encode() + payload)


def http_serve(listener, name):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=http_link, args=(conn, name), daemon=True).start()


def ssdp_serve(udp):
    while True:
        data, sender = udp.recvfrom(2048)
        text = data.decode("latin-1")
        with LOCK:
            state["searches"].append(text)
            service = SERVICE[state["service"]]
            answer = state["silent"] != "ssdp" and ("ST: " + SOAP_PREFIX + service + "\r\n") in text
            location = state["location"] or "http://127.0.0.1:%d/rootDesc.xml" % ports["main"]
        if answer:
            st = SOAP_PREFIX + service
            udp.sendto(("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: %s\r\n"
                        "USN: uuid:7e57ab1e-0000-0000-0000-000000000001::%s\r\nEXT:\r\n"
                        "SERVER: Linux UPnP/1.1 testgateway/1.0\r\nLOCATION: %s\r\n"
                        "OPT: \"http://schemas.upnp.org/upnp/1/0/\"; ns=01\r\n\r\n" % (st, st, location)).encode(),
                       sender)


def control_link(conn):
    with conn, conn.makefile("rwb") as f:
        for line in f:
            try:
                message = json.loads(line)
                cmd = message.get("cmd")
            except (ValueError, AttributeError):
                message, cmd = {}, None
            with LOCK:
                if cmd == "script":
                    reset(message)
                    out = {"ok": True}
                elif cmd == "log":
                    out = {k: list(state[k]) for k in ("searches", "requests", "mappings")}
                else:
                    out = {"error": "unknown command"}
            f.write((json.dumps(out) + "\n").encode())
            f.flush()


def control_serve(listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=control_link, args=(conn,), daemon=True).start()


def listen_tcp(port=0):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(16)
    return s


def main():
    # The SSDP socket shares the HTTP listener's port number.
    while True:
        main_http = listen_tcp()
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            udp.bind(("127.0.0.1", main_http.getsockname()[1]))
            break
        except OSError:
            udp.close()
            main_http.close()
    other_http = listen_tcp()
    control = listen_tcp()
    ports["main"] = main_http.getsockname()[1]
    ports["other"] = other_http.getsockname()[1]
    reset({})
    for target, args in ((http_serve, (main_http, "main")), (http_serve, (other_http, "other")),
                         (ssdp_serve, (udp,)), (control_serve, (control,))):
        threading.Thread(target=target, args=args, daemon=True).start()
    print("READY port=%d control=%d" % (ports["main"], control.getsockname()[1]), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
