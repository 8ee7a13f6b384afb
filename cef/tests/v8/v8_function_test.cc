/*
 * Exercises native functions exposed to script through CefV8Value::CreateFunction with a
 * RecordingHandler, and script functions called from native code. Bind creates an object on the
 * global and attaches one function per name, all answered by the same handler. The tests check
 * that calls route by each function's own name and that arguments arrive with their types. They
 * also check that return values and handler exceptions reach the script. Finally, they check how
 * ExecuteFunction and ExecuteFunctionWithContext treat receivers, contexts, thrown exceptions and
 * reentrant calls.
 */
#include <string>
#include <vector>

#include "cef/tests/v8/v8_test_fixture.h"

namespace {

class V8FunctionTest : public V8Test {
 protected:
  // Binds |names| as functions of a new object |object| on the global, all
  // answered by |handler|.
  void Bind(const std::string& object, const std::vector<std::string>& names,
            CefRefPtr<CefV8Handler> handler) {
    CefRefPtr<CefV8Value> target = CefV8Value::CreateObject(nullptr, nullptr);
    ASSERT_TRUE(target);
    // Setting the property on the global replaces any earlier object of the same name, which lets
    // a test Bind the same object name again with a new handler.
    ASSERT_TRUE(context_->GetGlobal()->SetValue(object, target, V8_PROPERTY_ATTRIBUTE_NONE));
    for (const std::string& name : names) {
      CefRefPtr<CefV8Value> function = CefV8Value::CreateFunction(name, handler);
      ASSERT_TRUE(function);
      ASSERT_TRUE(target->SetValue(name, function, V8_PROPERTY_ATTRIBUTE_NONE));
    }
  }
};

TEST_F(V8FunctionTest, CallsRouteByTheFunctionsOwnName) {
  CefRefPtr<RecordingHandler> handler = new RecordingHandler();
  Bind("Bridge", {"log", "getVersion"}, handler);
  Bind("Other", {"sendToHost"}, handler);

  // kept and alias are called detached from their objects, so the routing cannot depend on the
  // receiver; the handler still sees getVersion and sendToHost.
  Run("Bridge.log('a'); var kept = Bridge.getVersion; kept(); "
      "var alias = Other.sendToHost; alias(1, 2);");

  ASSERT_EQ(handler->calls.size(), 3u);
  EXPECT_EQ(handler->calls[0].name, "log");
  EXPECT_EQ(handler->calls[1].name, "getVersion");
  EXPECT_EQ(handler->calls[2].name, "sendToHost");
  // alias(1, 2) passes exactly two arguments.
  EXPECT_EQ(handler->calls[2].arguments.size(), 2u);
  // During a call the function's context is current; the receiver is the
  // global object.
  EXPECT_TRUE(handler->calls[0].current->IsSame(context_));
  EXPECT_TRUE(handler->calls[0].object->IsSame(context_->GetGlobal()));
  EXPECT_EQ(RunString("typeof Bridge.log + ',' + typeof Other.sendToHost"), "function,function");
}

TEST_F(V8FunctionTest, FunctionKnowsItsNameAndHandler) {
  CefRefPtr<RecordingHandler> handler = new RecordingHandler();
  CefRefPtr<CefV8Value> function = CefV8Value::CreateFunction("setCookie", handler);
  EXPECT_TRUE(function->IsFunction());
  EXPECT_TRUE(function->IsObject());
  EXPECT_EQ(function->GetFunctionName().ToString(), "setCookie");
  EXPECT_EQ(function->GetFunctionHandler().get(), handler.get());
  // A function of the page has a name but no handler.
  CefRefPtr<CefV8Value> page = Run("(function pageFn() {})");
  EXPECT_EQ(page->GetFunctionName().ToString(), "pageFn");
  // A script-defined function has a name but no native handler behind it.
  EXPECT_FALSE(page->GetFunctionHandler());
  // CreateFunction needs a handler; a null one is refused with a null result.
  EXPECT_FALSE(CefV8Value::CreateFunction("x", nullptr));
}

TEST_F(V8FunctionTest, ArgumentsArriveWithTheirTypes) {
  CefRefPtr<RecordingHandler> handler = new RecordingHandler();
  Bind("B", {"f"}, handler);
  // Twelve arguments of different kinds. The string holds é plus a character outside the Basic
  // Multilingual Plane, which UTF-16 stores as a surrogate pair.
  Run("B.f(-7, 4294967295, 1.5, 'h\\u00e9llo \\u{1F600}', true, null, "
      "undefined, {a: 1}, [1, 2], function() {}, new Date(0), "
      "new ArrayBuffer(2))");
  ASSERT_EQ(handler->calls.size(), 1u);
  const CefV8ValueList& a = handler->calls[0].arguments;
  ASSERT_EQ(a.size(), 12u);

  EXPECT_TRUE(a[0]->IsInt());
  EXPECT_EQ(a[0]->GetIntValue(), -7);
  // 4294967295 is 2^32 - 1, above the int32 range, so it reports as UInt but not as Int.
  EXPECT_TRUE(a[1]->IsUInt());
  EXPECT_FALSE(a[1]->IsInt());
  EXPECT_EQ(a[1]->GetUIntValue(), 4294967295u);
  // 1.5 has a fractional part, so it is a Double and not an Int.
  EXPECT_TRUE(a[2]->IsDouble());
  EXPECT_FALSE(a[2]->IsInt());
  EXPECT_DOUBLE_EQ(a[2]->GetDoubleValue(), 1.5);
  EXPECT_TRUE(a[3]->IsString());
  // The comparison is done in UTF-16 so that the surrogate pair is checked unit by unit.
  EXPECT_EQ(a[3]->GetStringValue().ToString16(), u"h\u00e9llo \U0001F600");
  EXPECT_TRUE(a[4]->IsBool());
  EXPECT_TRUE(a[4]->GetBoolValue());
  EXPECT_TRUE(a[5]->IsNull());
  EXPECT_TRUE(a[6]->IsUndefined());
  EXPECT_TRUE(a[7]->IsObject());
  EXPECT_FALSE(a[7]->IsArray());
  EXPECT_FALSE(a[7]->IsFunction());
  EXPECT_EQ(a[7]->GetValue("a")->GetIntValue(), 1);
  EXPECT_TRUE(a[8]->IsArray());
  EXPECT_TRUE(a[8]->IsObject());
  EXPECT_EQ(a[8]->GetArrayLength(), 2);
  EXPECT_TRUE(a[9]->IsFunction());
  EXPECT_TRUE(a[9]->IsObject());
  EXPECT_TRUE(a[10]->IsDate());
  // A Date is expected to report IsDate but not IsObject, unlike arrays and functions.
  EXPECT_FALSE(a[10]->IsObject());
  EXPECT_TRUE(a[11]->IsArrayBuffer());

  // Exactly one type test holds for each primitive.
  for (size_t i : {3u, 4u, 5u, 6u}) {
    CefRefPtr<CefV8Value> v = a[i];
    // Each bool adds as 0 or 1, so the sum counts how many type tests hold.
    int types = v->IsString() + v->IsBool() + v->IsNull() + v->IsUndefined() + v->IsDouble() +
                v->IsObject();
    EXPECT_EQ(types, 1) << i;
  }
}

TEST_F(V8FunctionTest, ReturnValuesReachTheScript) {
  struct Case {
    const char* name;
    std::function<CefRefPtr<CefV8Value>()> make;
    bool handled;
    const char* seen;  // typeof + ':' + String(value)
  };
  const Case cases[] = {
      {"int", [] { return CefV8Value::CreateInt(-5); }, true, "number:-5"},
      {"uint", [] { return CefV8Value::CreateUInt(4294967295u); }, true, "number:4294967295"},
      {"double", [] { return CefV8Value::CreateDouble(2.5); }, true, "number:2.5"},
      {"string", [] { return CefV8Value::CreateString(u"\u00e9\u20ac"); }, true,
       "string:\u00e9\u20ac"},
      {"bool", [] { return CefV8Value::CreateBool(false); }, true, "boolean:false"},
      {"null", [] { return CefV8Value::CreateNull(); }, true, "object:null"},
      {"undefined", [] { return CefV8Value::CreateUndefined(); }, true, "undefined:undefined"},
      {"object",
       [] {
         CefRefPtr<CefV8Value> o = CefV8Value::CreateObject(nullptr, nullptr);
         o->SetValue("k", CefV8Value::CreateString("v"), V8_PROPERTY_ATTRIBUTE_NONE);
         return o;
       },
       true, "object:v"},
      {"not handled", [] { return CefV8Value::CreateInt(1); }, false, "undefined:undefined"},
      {"handled, no value", [] { return CefRefPtr<CefV8Value>(); }, true, "undefined:undefined"},
  };
  for (const Case& c : cases) {
    CefRefPtr<RecordingHandler> handler = new RecordingHandler(
        [&c](const RecordingHandler::Call&, CefRefPtr<CefV8Value>& retval, CefString&) {
          retval = c.make();
          return c.handled;
        });
    // Rebinding R each round replaces the previous case's function with one backed by this case's
    // handler.
    Bind("R", {"get"}, handler);
    EXPECT_EQ(RunString("var r = R.get(); typeof r + ':' + "
                        "(r && typeof r === 'object' ? r.k : String(r))"),
              c.seen)
        << c.name;
  }
}

TEST_F(V8FunctionTest, HandlerExceptionThrowsAnErrorIntoTheScript) {
  CefRefPtr<RecordingHandler> handler = new RecordingHandler(
      [](const RecordingHandler::Call&, CefRefPtr<CefV8Value>& retval, CefString& exception) {
        // Setting the exception wins over retval: the script catches an Error with this message
        // instead of receiving 1.
        retval = CefV8Value::CreateInt(1);
        exception = "bad call";
        return true;
      });
  Bind("B", {"f"}, handler);
  EXPECT_EQ(RunString("try { B.f(); 'no' } catch (e) { "
                      "(e instanceof Error) + ' ' + e.message }"),
            "true bad call");
}

TEST_F(V8FunctionTest, KeptFunctionIsCalledLaterInItsContext) {
  CefRefPtr<CefV8Value> kept;
  CefRefPtr<CefV8Context> kept_context;
  CefRefPtr<RecordingHandler> handler = new RecordingHandler(
      [&](const RecordingHandler::Call& call, CefRefPtr<CefV8Value>&, CefString&) {
        kept = call.arguments[0];
        // Records the context that is current during the call, so that the kept callback can later
        // be run in that same context.
        kept_context = CefV8Context::GetCurrentContext();
        return true;
      });
  Bind("B", {"setCallback"}, handler);
  Run("var got = []; B.setCallback(function(a, b) { "
      "got.push(this === undefined || this === globalThis ? 'global' : this.tag, a, b); "
      "return a + b; });");
  ASSERT_TRUE(kept && kept->IsFunction());
  // Leaving the context shows that ExecuteFunctionWithContext enters kept_context by itself and
  // exits it again afterwards.
  ASSERT_TRUE(context_->Exit());
  ASSERT_FALSE(CefV8Context::InContext());

  // Arguments made outside any context.
  CefV8ValueList args = {CefV8Value::CreateString("x"), CefV8Value::CreateInt(4)};
  // With a null receiver the function logs 'global', and 'x' + 4 returns 'x4'.
  CefRefPtr<CefV8Value> result = kept->ExecuteFunctionWithContext(kept_context, nullptr, args);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetStringValue().ToString(), "x4");
  EXPECT_FALSE(CefV8Context::InContext());

  ASSERT_TRUE(context_->Enter());
  CefRefPtr<CefV8Value> receiver = Run("({tag: 'obj'})");
  // With the receiver {tag: 'obj'}, this.tag is logged and 1 + 2 returns 3.
  result = kept->ExecuteFunctionWithContext(kept_context, receiver,
                                            {CefV8Value::CreateInt(1), CefV8Value::CreateInt(2)});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetIntValue(), 3);
  // The first call pushed global,x,4 and the second pushed obj,1,2.
  EXPECT_EQ(RunString("got.join(',')"), "global,x,4,obj,1,2");
}

TEST_F(V8FunctionTest, ExceptionOfACalledFunctionStaysOnItsValue) {
  CefRefPtr<CefV8Value> thrower = Run("(function() { throw new TypeError('oops'); })");
  // Called from native code while the page runs a native function: the page
  // gets the native answer and continues.
  CefRefPtr<RecordingHandler> handler = new RecordingHandler(
      [&](const RecordingHandler::Call&, CefRefPtr<CefV8Value>& retval, CefString&) {
        // The TypeError stays on thrower instead of propagating into the page script that is
        // running B.f, so the try block completes with 'got 7'.
        EXPECT_FALSE(thrower->ExecuteFunction(nullptr, {}));
        retval = CefV8Value::CreateInt(7);
        return true;
      });
  Bind("B", {"f"}, handler);
  EXPECT_EQ(RunString("var r = 'start'; try { r = 'got ' + B.f(); } "
                      "catch (e) { r = 'leaked ' + e; } r"),
            "got 7");
  // The exception remains readable on the value after the call, until ClearException resets it.
  ASSERT_TRUE(thrower->HasException());
  EXPECT_EQ(thrower->GetException()->GetMessage().ToString(), "TypeError: oops");
  EXPECT_TRUE(thrower->ClearException());
  EXPECT_FALSE(thrower->HasException());

  // Called with no script running: nothing stays pending in the context.
  EXPECT_FALSE(thrower->ExecuteFunction(nullptr, {}));
  // Outside any script run, the exception is kept on the value the same way, and the context is
  // left with no pending exception.
  EXPECT_TRUE(thrower->HasException());
  EXPECT_EQ(RunString("'still ' + 'fine'"), "still fine");
  EXPECT_EQ(jsc_context_get_exception(js_), nullptr);

  // A later successful call forgets the old exception.
  CefRefPtr<CefV8Value> ok = Run("(function() { return 1; })");
  EXPECT_TRUE(ok->ExecuteFunction(nullptr, {}));
  EXPECT_FALSE(ok->HasException());
}

TEST_F(V8FunctionTest, NonFunctionsAreNotCalled) {
  CefRefPtr<CefV8Value> object = Run("({})");
  // An object that is not a function, and a primitive, both refuse to execute.
  EXPECT_FALSE(object->ExecuteFunction(nullptr, {}));
  EXPECT_FALSE(CefV8Value::CreateInt(1)->ExecuteFunction(nullptr, {}));
  // A null context is refused even for a real function.
  EXPECT_FALSE(Run("(function(){})")->ExecuteFunctionWithContext(nullptr, nullptr, {}));
}

TEST_F(V8FunctionTest, ReentrantCallsSeeTheirOwnArguments) {
  CefRefPtr<RecordingHandler> handler = new RecordingHandler(
      [&](const RecordingHandler::Call& call, CefRefPtr<CefV8Value>& retval, CefString&) {
        // Each call reads its own depth: again(0) calls down(0), which calls again(1), and so on
        // until down(3) stops recursing.
        int depth = call.arguments[0]->GetIntValue();
        CefRefPtr<CefV8Value> again = call.arguments[1];
        if (depth < 3) {
          // The nested call's return value is ignored here, because the script's again pushes the
          // result of each down call itself.
          again->ExecuteFunction(nullptr, {CefV8Value::CreateInt(depth + 1)});
        }
        retval = CefV8Value::CreateInt(depth * 10);
        return true;
      });
  Bind("B", {"down"}, handler);
  // The innermost call finishes first: down(3) pushes 30, then 20, 10 and finally 0.
  EXPECT_EQ(RunString("var seen = []; function again(d) { seen.push(B.down(d, again)); } "
                      "again(0); seen.join(',')"),
            "30,20,10,0");
}

}  // namespace
